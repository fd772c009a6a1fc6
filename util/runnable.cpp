#include "util/runnable.h"

#include "util/exit_status.h"

#include <cstdio>
#include <cstdlib>

// The argument is the runnable sub-object itself, so classes that derive from runnable second
// (not at the start of the object) still reach their run().
static void* runnable_thread_entry(void* argument)
{
  static_cast<runnable*>(argument)->run();
  return nullptr;
}

runnable::runnable() : thread(0) {}

runnable::~runnable()
{
  stop_thread();
}

int runnable::start()
{
  int error = pthread_create(&thread, nullptr, runnable_thread_entry, this);
  if (error != 0)
  {
    thread = 0;
    report_thread_creation_failure(error);
  }
  return 0;
}

void runnable::stop_thread()
{
  if (thread == 0)
    return;
  pthread_cancel(thread);
  pthread_join(thread, nullptr);
  thread = 0;
}

void report_thread_creation_failure(int error)
{
  printf("Can't create a thread for a runnable class:  ");
  if (error == 12)
    printf("No memory.\n");
  else if (error == 22)
    printf("Bad attributes.\n");
  else if (error == 1)
    printf("Insufficient Permissions\n");
  else
    printf("Unknown error number %d (0x%x)\n", error, error);
  fflush(stdout);
  exit(EXIT_ENVIRONMENT_FAILURE);
}
