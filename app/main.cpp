// The entry: four calls on the application object, and nothing else.
#include "application.h"
#include "form1.h"

using namespace orvane;

int main(int argc, char **argv)
{
    TApplication application(argc, argv);
    Application = &application;
    return runEntry(argc, argv, [] {
        Application->Initialize();
        Application->MainFormOnTaskBar = true;
        Application->CreateForm(Form1);
        Application->Run();
    });
}
