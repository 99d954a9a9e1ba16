#pragma once

#include <QDialog>

#include "db/Query.h"
#include "pages/Widgets.h"

namespace vexo::pages {

class CopyMenu;

// One catalogue picture, large: shrunk to fit when bigger than the window, else at its size.
class TImageForm : public QDialog {
    Q_OBJECT
public:
    TImageForm(QWidget* owner, CopyMenu* copyMenu);
    // Binds the picture view to the opener's query and field.
    void bind(db::Query* query, const QString& field);

    DBImage* DBImage1;

protected:
    void keyReleaseEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

public slots:
    void FormKeyUp(int key);
    void DBImageClick();
};

}  // namespace vexo::pages
