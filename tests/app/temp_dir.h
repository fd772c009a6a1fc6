#pragma once

// A scratch directory for one test, removed with everything in it at the end.

#include <cstdio>
#include <cstdlib>
#include <string>

class temp_dir
{
 public:
  std::string path;

  temp_dir()
  {
    char name[] = "/tmp/qev-test-XXXXXX";
    if (!mkdtemp(name))
      abort();
    path = name;
  }
  ~temp_dir() { std::system(("rm -rf '" + path + "'").c_str()); }

  // Writes text to a file in the directory and returns its path.
  std::string write(const std::string& name, const std::string& text) const
  {
    std::string file = path + "/" + name;
    FILE* f = fopen(file.c_str(), "wb");
    if (!f)
      abort();
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    return file;
  }
};
