// Build-time tool: turns files into a C++ source holding their bytes and a table of
// {served path, length, data}. Usage: qev_embed_files output.cpp symbol path=file ...
#include <cstdio>
#include <string>
#include <vector>

#include "util/exit_status.h"

int main(int argc, char** argv)
{
  if (argc < 3)
  {
    printf("Usage: %s output.cpp symbol path=file ...\n", argv[0]);
    return EXIT_ENVIRONMENT_FAILURE;
  }
  FILE* out = fopen(argv[1], "w");
  if (!out)
  {
    printf("ERROR: can't write \"%s\"\n", argv[1]);
    return EXIT_ENVIRONMENT_FAILURE;
  }
  std::string symbol = argv[2];
  fprintf(out, "// Generated at build time from the files of web_client/; do not edit.\n");
  fprintf(out, "#include \"web_client/embedded_file.h\"\n\n");
  std::vector<std::string> paths;
  std::vector<long> lengths;
  for (int a = 3; a < argc; a++)
  {
    std::string arg = argv[a];
    size_t eq = arg.find('=');
    if (eq == std::string::npos)
    {
      printf("ERROR: argument \"%s\" is not path=file\n", argv[a]);
      return EXIT_ENVIRONMENT_FAILURE;
    }
    std::string path = arg.substr(0, eq), file = arg.substr(eq + 1);
    FILE* in = fopen(file.c_str(), "rb");
    if (!in)
    {
      printf("ERROR: can't read \"%s\"\n", file.c_str());
      return EXIT_ENVIRONMENT_FAILURE;
    }
    // One spare zero byte after the data, so text files can also be used as C strings.
    fprintf(out, "alignas(4) static const unsigned char file_%d[] = {", a - 3);
    long n = 0;
    int c;
    while ((c = fgetc(in)) != EOF)
    {
      if (n % 20 == 0)
        fprintf(out, "\n ");
      fprintf(out, "%d,", c);
      n++;
    }
    fprintf(out, "0};\n");
    fclose(in);
    paths.push_back(path);
    lengths.push_back(n);
  }
  fprintf(out, "\nextern const embedded_file %s[];\nextern const int %s_count;\n", symbol.c_str(),
          symbol.c_str());
  fprintf(out, "const embedded_file %s[] = {\n", symbol.c_str());
  for (size_t i = 0; i < paths.size(); i++)
    fprintf(out, "  {\"%s\", %ld, (const char*)file_%zu},\n", paths[i].c_str(), lengths[i], i);
  fprintf(out, "};\nconst int %s_count = %zu;\n", symbol.c_str(), paths.size());
  return fclose(out) == 0 ? 0 : 20;
}
