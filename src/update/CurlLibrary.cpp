// libcurl is loaded when the first transfer needs it, not with the program: the libraries it
// brings (TLS, SSH, LDAP, HTTP/2 and more, seventeen) would cost every start some ten
// milliseconds, and most starts never update. The definitions below stand in for the library's own
// functions that the transport calls, and forward to them. Without the library, the transfer fails
// as one that could not be set up (curl_easy_init gives none).
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <mutex>

namespace {

struct Library {
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
    decltype(&curl_multi_init) multiInit = nullptr;
    decltype(&curl_multi_cleanup) multiCleanup = nullptr;
    decltype(&curl_multi_add_handle) multiAddHandle = nullptr;
    decltype(&curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype(&curl_multi_perform) multiPerform = nullptr;
    decltype(&curl_multi_poll) multiPoll = nullptr;
    decltype(&curl_multi_wakeup) multiWakeup = nullptr;
    decltype(&curl_multi_info_read) multiInfoRead = nullptr;
    bool loaded = false;
};

template <typename F>
bool resolve(void* handle, const char* name, F& f) {
    f = reinterpret_cast<F>(dlsym(handle, name));
    return f != nullptr;
}

Library load() {
    Library l;
    // The soname of libcurl's one ABI since 7.16.
    void* h = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!h)
        return l;
    l.loaded = resolve(h, "curl_global_init", l.globalInit) &&
               resolve(h, "curl_easy_init", l.easyInit) &&
               resolve(h, "curl_easy_setopt", l.easySetopt) &&
               resolve(h, "curl_easy_getinfo", l.easyGetinfo) &&
               resolve(h, "curl_easy_cleanup", l.easyCleanup) &&
               resolve(h, "curl_easy_strerror", l.easyStrerror) &&
               resolve(h, "curl_slist_append", l.slistAppend) &&
               resolve(h, "curl_slist_free_all", l.slistFreeAll) &&
               resolve(h, "curl_multi_init", l.multiInit) &&
               resolve(h, "curl_multi_cleanup", l.multiCleanup) &&
               resolve(h, "curl_multi_add_handle", l.multiAddHandle) &&
               resolve(h, "curl_multi_remove_handle", l.multiRemoveHandle) &&
               resolve(h, "curl_multi_perform", l.multiPerform) &&
               resolve(h, "curl_multi_poll", l.multiPoll) &&
               resolve(h, "curl_multi_wakeup", l.multiWakeup) &&
               resolve(h, "curl_multi_info_read", l.multiInfoRead);
    // Kept loaded for the rest of the run, as a linked library would be.
    return l;
}

const Library& lib() {
    static const Library l = load();
    return l;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
    return lib().loaded ? lib().globalInit(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init(void) {
    return lib().loaded ? lib().easyInit() : nullptr;
}

// The one argument after the option is read as the option's type says, as libcurl reads it.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
    if (!lib().loaded)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    CURLcode rc;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        rc = lib().easySetopt(curl, option, va_arg(args, long));
    else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB)
        rc = lib().easySetopt(curl, option, va_arg(args, curl_off_t));
    else
        rc = lib().easySetopt(curl, option, va_arg(args, void*));  // data and function pointers
    va_end(args);
    return rc;
}

// Every piece of information is answered through a pointer.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
    if (!lib().loaded)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    const CURLcode rc = lib().easyGetinfo(curl, info, va_arg(args, void*));
    va_end(args);
    return rc;
}

void curl_easy_cleanup(CURL* curl) {
    if (lib().loaded)
        lib().easyCleanup(curl);
}

const char* curl_easy_strerror(CURLcode code) {
    return lib().loaded ? lib().easyStrerror(code) : "libcurl is not installed";
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text) {
    return lib().loaded ? lib().slistAppend(list, text) : nullptr;
}

void curl_slist_free_all(struct curl_slist* list) {
    if (lib().loaded)
        lib().slistFreeAll(list);
}

CURLM* curl_multi_init(void) {
    return lib().loaded ? lib().multiInit() : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
    return lib().loaded ? lib().multiCleanup(multi) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl) {
    return lib().loaded ? lib().multiAddHandle(multi, curl) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl) {
    return lib().loaded ? lib().multiRemoveHandle(multi, curl) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    return lib().loaded ? lib().multiPerform(multi, running) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd extra[], unsigned int extraCount,
                          int timeoutMs, int* numfds) {
    return lib().loaded ? lib().multiPoll(multi, extra, extraCount, timeoutMs, numfds)
                        : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_wakeup(CURLM* multi) {
    return lib().loaded ? lib().multiWakeup(multi) : CURLM_BAD_HANDLE;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
    return lib().loaded ? lib().multiInfoRead(multi, left) : nullptr;
}

}  // extern "C"
