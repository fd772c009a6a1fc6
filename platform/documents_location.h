#pragma once

// The folder that holds "Documents", the shipped manuals the main menu lists and the web server
// serves: "/opt/Qev" on the board. On a host: the virtual board's directory when it has a
// "Documents" folder (a test's own documents), else "/opt/Qev" when documents were installed
// there, else the copy the build made in its own tree.
const char* documents_parent_directory();
