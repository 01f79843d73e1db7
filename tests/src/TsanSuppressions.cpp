// What ThreadSanitizer cannot follow in the client's test programs: glog (not instrumented) stamps each line with the
// local time through mktime, whose tzset re-reads the time zone under a lock inside glibc that ThreadSanitizer does
// not see, so two threads logging at once look like a race in tzset_internal.
extern "C" const char* __tsan_default_suppressions() { return "race:tzset_internal\n"; }
