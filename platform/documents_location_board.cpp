/*
 * Names the board's fixed folder as a string literal, valid for good.
 */
#include "platform/documents_location.h"

const char* documents_parent_directory()
{
  return "/opt/Qev";
}
