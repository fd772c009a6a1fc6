#pragma once

#include <pthread.h>

// Base class that gives an object one POSIX thread running run(). A derived class sets up
// everything run() uses and calls start() last in its constructor. The destructor cancels and
// joins a thread that is still there; a derived class whose members the thread uses stops it
// first in its own destructor with stop_thread().
class runnable
{
 public:
  pthread_t thread;

  runnable();
  virtual void run() = 0;
  virtual ~runnable();

  // Creates the thread; returns 0. A thread that cannot be created ends the program (status 20).
  int start();

  // Cancels and joins the thread, once; leaves thread at 0.
  void stop_thread();
};

// Prints why a thread could not be created and exits with status 20.
[[noreturn]] void report_thread_creation_failure(int error);
