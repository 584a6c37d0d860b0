#include "ui/application_startup.h"

int main(int argc, char** argv)
{
    return kestrova::run_program(argc, argv, &kestrova::default_startup_parts);
}
