#pragma once

// Test support: an environment variable set for as long as the object lives; the destructor puts
// back what was there before (or unsets it).

#include <cstdlib>
#include <string>

class environment_setting
{
 public:
  explicit environment_setting(const char* name) : name(name)
  {
    const char* previous = getenv(name);
    had_previous = previous != nullptr;
    if (previous)
      previous_value = previous;
  }

  ~environment_setting()
  {
    if (!was_set)
      return;
    if (had_previous)
      setenv(name, previous_value.c_str(), 1);
    else
      unsetenv(name);
  }

  void set(const std::string& value)
  {
    setenv(name, value.c_str(), 1);
    was_set = true;
  }

  environment_setting(const environment_setting&) = delete;
  environment_setting& operator=(const environment_setting&) = delete;

 private:
  const char* name;
  bool had_previous = false;
  bool was_set = false;
  std::string previous_value;
};
