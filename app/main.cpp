// The entry: four calls on the application object, after the process is kept from writing its
// memory out where others could read it.
#include "application.h"
#include "form1.h"

#if defined(__linux__) && defined(NDEBUG)
#include <sys/prctl.h>
#include <sys/resource.h>
#endif

using namespace orvane;

namespace {

// The process's memory holds the database password: a release build writes no core dump of it and
// lets no other process of the user's read it (ptrace, /proc/PID/mem). Debug builds keep their dumps
// for the developer; elsewhere than Linux the system's own crash settings decide.
void keepMemoryPrivate()
{
#if defined(__linux__) && defined(NDEBUG)
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

} // namespace

int main(int argc, char **argv)
{
    keepMemoryPrivate();
    TApplication application(argc, argv);
    Application = &application;
    return runEntry(argc, argv, [] {
        Application->Initialize();
        Application->MainFormOnTaskBar = true;
        Application->CreateForm(Form1);
        Application->Run();
    });
}
