// The leak check's suppressions for test programs that run WebKitGTK in their own process (sanitizer builds): what
// fontconfig keeps in its caches and JavaScriptCore in its own heap lives as long as the process, referenced only from
// memory the leak check cannot scan, so it would be reported as leaked at exit.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libjavascriptcoregtk-4.1.so\n";
}
