#pragma once

// The design names (Qt object names) of the controls the tests, the UI benchmark and the
// screenshot tool find, under names that say what each control is. docs/design-names.md maps
// the design names to the code.

namespace vexo::test::names {

// The main window: its page stack, its pages, the menu, the status line and the timers.
inline constexpr const char* kMainPages = "MainPageControl";
inline constexpr const char* kSearchPage = "PageSearch";
inline constexpr const char* kProductPage = "PageProduct";
inline constexpr const char* kProductLinesPage = "PageAboutProd";
inline constexpr const char* kUpdateResultsPage = "PageUpdateResult";
inline constexpr const char* kMenuPanel = "MainMenuPanel";
inline constexpr const char* kMenuSearchButton = "MenuButtonSearch";
inline constexpr const char* kMenuProductLinesButton = "MenuButtonProd";
inline constexpr const char* kMenuUpdateButton = "MenuButtonUpdate";
inline constexpr const char* kMenuFeedbackButton = "MenuButtonFeedback";
inline constexpr const char* kMenuWebButton = "MenuButtonWeb";
// The tabs of the vehicle search, the part-code search and the cross-reference search.
inline constexpr const char* kSearchTabs = "SearchPageControl";
// The database date and the link to the latest new products, at the bottom of the window.
inline constexpr const char* kStatusLine = "UpdateInfoLabel";
// Offers the new products of the latest catalogue update.
inline constexpr const char* kNewProductsTimer = "Timer1";
inline constexpr const char* kInstallationReportTimer = "InstallationReportTimer";

// The splash window.
inline constexpr const char* kSplashVersionLabel = "VersionLabel";

// The vehicle search: make, model and volume lists, then configurations, then their products.
inline constexpr const char* kMakeList = "JvComboBox1";
inline constexpr const char* kModelList = "JvComboBox2";
inline constexpr const char* kVolumeList = "JvComboBox3";
inline constexpr const char* kRecentVehiclesButton = "RecentVehiclesButton";
// The vehicle chosen so far ("Lada - Granta - 1.6").
inline constexpr const char* kChosenVehicleLabel = "SearchInfoLabel";
inline constexpr const char* kBackToConfigurationsLink = "SearchBackLink";
// The stack of the three result sheets below.
inline constexpr const char* kVehicleResultSheets = "SearchResultPageControl";
inline constexpr const char* kInstructionSheet = "SearchResultSheet1";
inline constexpr const char* kConfigurationSheet = "SearchResultSheet2";
inline constexpr const char* kConfigurationProductsSheet = "SearchResultSheet3";
inline constexpr const char* kConfigurationGrid = "ResultGrid1";
// The one chosen configuration, above its products.
inline constexpr const char* kChosenConfigurationGrid = "ResultGrid2";
inline constexpr const char* kConfigurationProductsGrid = "ProdResultGrid";

// The part-code search: input, hits, the chosen hit's card and its applicability.
inline constexpr const char* kCodeInput = "Edit1";
inline constexpr const char* kCodeSearchButton = "AdvGlassButton2";
inline constexpr const char* kCodeList = "CodeListBox";
// "Найдено продуктов: N".
inline constexpr const char* kCodeCountLabel = "SearchResultLabel";
inline constexpr const char* kCodeCardCode = "DBText1";
inline constexpr const char* kCodeCardGroup = "DBText2";
inline constexpr const char* kCodeCardDescription = "LMDSimpleLabel1";
inline constexpr const char* kCodeCardPicture = "SearchCodeImage";
// The card's link to the product's page.
inline constexpr const char* kCodeCardLink = "JvLinkLabel1";
inline constexpr const char* kCodeApplicabilityHeading = "Label9";
inline constexpr const char* kCodeApplicabilityGrid = "ResultGrid3";

// The cross-reference search: the same parts for other makers' codes.
inline constexpr const char* kCrossInput = "Edit2";
inline constexpr const char* kCrossSearchButton = "LMDButton1";
inline constexpr const char* kCrossList = "TPCodeListBox";
inline constexpr const char* kCrossCountLabel = "SearchTPResultLabel";
inline constexpr const char* kCrossCardCode = "DBText5";
inline constexpr const char* kCrossCardLink = "JvLinkLabel5";
inline constexpr const char* kCrossApplicabilityGrid = "ResultGrid5";

// The product page.
inline constexpr const char* kProductTitle = "DBText3";
inline constexpr const char* kProductBackToSearchLink = "JvLinkLabel2";
inline constexpr const char* kProductBackToUpdatesLink = "JvLinkLabel4";
inline constexpr const char* kProductPicture = "ProdImageBig";
inline constexpr const char* kProductThumbnail1 = "ProdImage1";
inline constexpr const char* kProductThumbnail2 = "ProdImage2";
inline constexpr const char* kProductThumbnail3 = "ProdImage3";
inline constexpr const char* kProductThumbnail4 = "ProdImage4";
inline constexpr const char* kProductDetailsGrid = "ProdDetailsGrid";
inline constexpr const char* kProductApplicabilityHeading = "StaticText1";
inline constexpr const char* kProductApplicabilityGrid = "ResultGrid4";
inline constexpr const char* kPrintPreview = "PrintPreview";

// The product lines page: the list of lines, and one line's details.
inline constexpr const char* kProductLineSheets = "ProdAboutPageControl";
inline constexpr const char* kProductLineListSheet = "ProdAboutList";
inline constexpr const char* kProductLineDetailsSheet = "ProdAboutDetails";
inline constexpr const char* kProductLineGrid = "ProdListGrid";
inline constexpr const char* kProductLineName = "DBText4";
inline constexpr const char* kProductLineDescription = "ProdAboutDetail1";
inline constexpr const char* kProductLinePurpose = "ProdAboutDetail2";
inline constexpr const char* kProductLineHtml = "ProdHTML";
inline constexpr const char* kProductLinePicture = "ProdAboutImage";
inline constexpr const char* kBackToProductLinesLink = "JvLinkLabel3";

// The update results page: the new products of the latest update.
inline constexpr const char* kUpdateResultsTitle = "Label5";
// "No new products since the last update", shown instead of the grid.
inline constexpr const char* kNoNewProductsNotice = "Label11";
inline constexpr const char* kNewProductsGrid = "UpdateResultGrid";

// The picture window.
inline constexpr const char* kImageWindowPicture = "DBImage";

// The update window.
inline constexpr const char* kUpdateStatusLabel = "UpdInfo";
inline constexpr const char* kUpdateProgressBar = "ProgressBar1";
// Covers the progress bar with the waiting animation while the run waits.
inline constexpr const char* kUpdateWaitingPanel = "Panel1";
inline constexpr const char* kUpdateWaitingBar = "WaitingBar";
// The report of the run, one message a line.
inline constexpr const char* kUpdateReport = "InfoLabel";
// "Прервать" while the run goes on, "Ok" once it has ended.
inline constexpr const char* kUpdateButton = "Button1";

// The proxy dialogs: settings, credentials and the network error question.
inline constexpr const char* kProxySettingsDialog = "ProxySettingsDialog";
inline constexpr const char* kProxyAuthDialog = "ProxyAuthDialog";
inline constexpr const char* kNetworkErrorDialog = "NetworkErrorQueryDialog";
inline constexpr const char* kOkButton = "OKBtn";
inline constexpr const char* kCancelButton = "CancelBtn";
// The frame around the settings' and the credentials' fields.
inline constexpr const char* kProxyDialogFrame = "Bevel1";
// Each dialog's text: the settings' note, the credentials' request, the error's message.
inline constexpr const char* kProxyDialogText = "Label1";
inline constexpr const char* kDirectConnection = "RadioButtonDirect";
// The system's proxy settings.
inline constexpr const char* kAutomaticProxy = "RadioButtonAuto";
inline constexpr const char* kManualProxy = "RadioButtonManual";
inline constexpr const char* kProxyServerLabel = "LabelServer";
inline constexpr const char* kProxyServerInput = "EditServer";
inline constexpr const char* kProxyPortLabel = "LabelPort";
inline constexpr const char* kProxyPortInput = "EditPort";
inline constexpr const char* kProxyUserLabel = "LabelUsername";
inline constexpr const char* kProxyUserInput = "EditUsername";
inline constexpr const char* kProxyPasswordLabel = "LabelPassword";
inline constexpr const char* kProxyPasswordInput = "EditPassword";

}  // namespace vexo::test::names
