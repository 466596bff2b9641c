// The entry: four calls on the application object, after the process is kept from writing its
// memory out where others could read it, and before any thread starts.
#include "application.h"
#include "connectionsecrets.h"
#include "errors.h"
#include "form1.h"
#include "odbcconnectionstring.h"

using namespace orvane;

int main(int argc, char **argv)
{
    keepProcessMemoryPrivate();
    try {
        FreeTdsVerification::prepareProcess();
    } catch (const ConfigurationError &) {
        // Only a verified FreeTDS login needs it; that login tries again and says why it cannot.
    }
    TApplication application(argc, argv);
    Application = &application;
    return runEntry(argc, argv, [] {
        Application->Initialize();
        Application->MainFormOnTaskBar = true;
        Application->CreateForm(Form1);
        Application->Run();
    });
}
