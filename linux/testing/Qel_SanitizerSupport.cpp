// Sanitizer builds only: libraries are never unloaded, so a leak report
// from inside a system library (Mesa loads and unloads its drivers) still
// names that library and the suppressions in tests/lsan.supp can match it.
#if defined(KORVEL_SANITIZE_BUILD)

extern "C" int dlclose(void*)
{
    return 0;
}

#endif
