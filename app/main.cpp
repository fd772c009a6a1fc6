/*
 * Hands the command line to qev_main, which does not return.
 */
#include "app/app_main.h"

int main(int argc, char** argv)
{
  qev_main(argc, argv);
}
