// The calendar tests expect the local zone to be America/New_York, a zone
// with daylight saving where floating times and all-day events show their
// edges. The binary sets it for itself before main (and before Qt reads the
// zone), so it passes when run alone under any zone, and the executables
// its --check tests start inherit it.

#include <cstdlib>
#include <ctime>

namespace {

const bool calendarTestZone = [] {
    ::setenv("TZ", "America/New_York", 1);
    ::tzset();
    return true;
}();

} // namespace
