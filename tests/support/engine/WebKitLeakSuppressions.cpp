// The leak check's suppressions for test programs that run WebKitGTK in their own process (sanitizer builds): what
// fontconfig keeps in its caches and JavaScriptCore in its own heap lives as long as the process, referenced only from
// memory the leak check cannot scan, so it would be reported as leaked at exit.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libjavascriptcoregtk-4.1.so\n";
}

// The suppressions match a library anywhere in an allocation's stack, but the sanitizer's fast unwinder stops at the
// first frame without a frame pointer, and GLib's allocators have none: an allocation those libraries make through
// g_malloc0 then shows only g_malloc0 and escapes its suppression. These programs record whole stacks instead.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
