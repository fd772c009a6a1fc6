/*
 * Switches the sampling configuration or the ADC rate from the main menu. Another list entry leads
 * to restart(), which writes the setup and execs the program again with the chosen index. A typed
 * rate goes through check_rate, ask_clocks and inexact_answer, then danger_answer if it is over
 * the limit, and ends in apply_rate. These steps share requested_mhz, which the number box edits,
 * and achievable_mhz, the clock program's reply; a refusal sets both back to adc_rate_mhz.
 */
#include "app/menu_config.h"
#include "app/setup_keeper.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/app_config.h"
#include "core/app_state.h"
#include "app/main_menu.h"
#include "audio/beep_sounds.h"
#include "toolkit/display.h"
#include "toolkit/widgets/are_you_sure.h"

// The factors multiply a value in MHz, so 4000 reads as 4 in GHz.
const axis_scale rate_units[2] = {{0, "MHz", 1.0, true}, {0, "GHz", 0.001, false}};

namespace {

constexpr color PANEL_COLOR = 0x2945;
constexpr color TITLE_COLOR = 0x021F;

bool on_list_changed(multiselect*, selection_changed_event, menu_config* m, int, int* result)
{
  m->request_redraw();
  *result = 0;
  return true;
}

bool on_restart(button*, selection_changed_event, menu_config* m, int, int* result)
{
  m->restart();
  *result = 0;
  return true;
}

// The value argument is ignored: the box holds the address of requested_mhz, and check_rate reads
// the number from there.
bool on_rate(number_box*, double, menu_config* m, int, int* result)
{
  m->check_rate();
  *result = 0;
  return true;
}

// The dialog calls a plain function, so the page travels as the void pointer given to
// are_you_sure_show and is cast back here.
void inexact_choice(void* argument, int index)
{
  static_cast<menu_config*>(argument)->inexact_answer(index);
}

void danger_choice(void* argument, int index)
{
  static_cast<menu_config*>(argument)->danger_answer(index);
}

// The configuration keeps its limit in Hz while this page works in MHz: 5e9 Hz gives 5000.
double max_adc_mhz()
{
  return current_config.spec_max_adc_sample_hz * 1e-6;
}

}  // namespace

menu_config::menu_config(menu* graph_setup_)
    : menu_page("Configuration", 0), graph_setup(graph_setup_)
{
  // Both start at the rate in force, so the box opens on it and the two agree before anything is
  // asked.
  requested_mhz = adc_rate_mhz;
  achievable_mhz = adc_rate_mhz;
  config_list = new select_one("Sampling Configuration", PANEL_COLOR);
  config_list->title_color = TITLE_COLOR;
  // Items are added in configuration order, so an item's index is also the number restart() passes
  // with -config.
  for (int i = 0; i < the_app_config_set->count; i++)
    config_list->add_item(the_app_config_set->configs[i].name.c_str(), i == current_config_index,
                          false);
  restart_button = new button("Restart", 20, 10, 10, 0xF800, 0x5800, PANEL_COLOR, -1);
  rate_box = new number_box("Sampling Rate", &requested_mhz, rate_units, 2, 0, 35, 20, 500, 7500,
                            20, 0xFFFF, PANEL_COLOR);

  // The page keeps the connections as members because its destructor deletes them.
  list_connection = new connection<multiselect, selection_changed_event, menu_config, int, int>(
      this, 0, on_list_changed);
  restart_connection =
      new connection<button, selection_changed_event, menu_config, int, int>(this, 0, on_restart);
  rate_connection = new connection<number_box, double, menu_config, int, int>(this, 0, on_rate);
  connect(config_list, list_connection);
  connect(restart_button, restart_connection);
  connect(rate_box, rate_connection);
  add(config_list, true);
  add(restart_button, true);
  add(rate_box, true);
}

menu_config::~menu_config()
{
  delete list_connection;
  delete restart_connection;
  delete rate_connection;
}

void menu_config::restart()
{
  int n = config_list->get_selected();
  printf("menu_config restart button push\n");
  fflush(stdout);
  beep_direct_entry_accepted();
  // The new instance starts from the setup in force.
  write_setup_now();
  usleep(100000);

  // The argument vector holds a pointer to this buffer, so it must stay in scope until execvp.
  char number[20];
  snprintf(number, sizeof number, "%d", n);
  // The original arguments keep their order, the new pair follows them, and the null pointer is
  // the end mark execvp requires.
  std::vector<char*> arguments(saved_argv, saved_argv + saved_argc);
  arguments.push_back(const_cast<char*>("-config"));
  arguments.push_back(number);
  arguments.push_back(nullptr);

  for (int k = 0; k < 10; k++)
    printf("******************************************************\n");
  printf("Terminating program by exec-ing command: \"");
  // Plus 2 covers the added pair and stops short of the null.
  for (int k = 0; k < saved_argc + 2; k++)
    printf(" %s", arguments[k]);
  printf("\"\n");
  // A successful exec discards unwritten stdio buffers, so the text must go out now.
  fflush(stdout);

  // The new instance gets none of our descriptors but standard input and output. They are
  // marked rather than closed, so a failed exec leaves this program as it was.
  long limit = sysconf(_SC_OPEN_MAX);
  for (long fd = 3; fd < limit - 1; fd++)
  {
    int flags = fcntl((int)fd, F_GETFD);
    // A negative result means the number is not an open descriptor, and it is skipped.
    if (flags >= 0)
      fcntl((int)fd, F_SETFD, flags | FD_CLOEXEC);
  }
  execvp(arguments[0], arguments.data());
}

bool menu_config::ask_clocks()
{
  // With both multipliers 1 the program gets the rate twice. Otherwise it gets the rate divided by
  // the ADC multiplier, then both multipliers: 4000 with 8 and 4 gives 500.000000 8 4.
  int a = current_config.adc_multiplier, d = current_config.dac_multiplier;
  char numbers[200];
  if (a == 1 && d == 1)
    snprintf(numbers, sizeof numbers, " -check %.6f %.6f", requested_mhz, requested_mhz);
  else
    snprintf(numbers, sizeof numbers, " -check %f %d %d", requested_mhz / a, a, d);
  // The command is the file's, whole: one cut short would run something else.
  std::string command = current_config.clock_config_command + numbers;
  bool answered = false;
  if (FILE* pipe = popen(command.c_str(), "r"))
  {
    // Both numbers must parse before achievable_mhz is replaced; without them it keeps its earlier
    // value. The second is read but not used.
    double achievable = 0, second = 0;
    if (fscanf(pipe, "%lf %lf", &achievable, &second) == 2)
    {
      achievable_mhz = achievable;
      answered = true;
    }
    else
      printf("Warning:  Didn't get back good values for selectable frequency.");
    pclose(pipe);
  }
  else
    printf("Warning:  Didn't get back good values for selectable frequency.");
  return answered;
}

void menu_config::check_rate()
{
  ask_clocks();
  printf("menu_config acivate button push\n");
  fflush(stdout);

  // The tolerance is 1 Hz, the last digit the messages show. A rate within it skips the question
  // by giving the accepting answer directly, so the limit in inexact_answer is still tested.
  if (std::fabs(achievable_mhz - requested_mhz) > 1e-6)
  {
    char use[200], stay[200];
    snprintf(use, sizeof use, "Use %.6fMHz (not requested %.6fMHz)", achievable_mhz, requested_mhz);
    snprintf(stay, sizeof stay, "Don't change; stay at %.6fMHz.", adc_rate_mhz);
    are_you_sure_show(get_display(), "Warning: New Frequency will be inexact.", nullptr, use,
                      nullptr, stay, inexact_choice, this);
  }
  else
    inexact_answer(1);
  request_redraw();
  if (parent)
    parent->request_redraw();
}

void menu_config::inexact_answer(int answer)
{
  // Only 1 accepts; any other answer restores the old rate.
  if (answer == 1)
  {
    if (std::fabs(achievable_mhz - requested_mhz) > 1e-6)
      printf("Inexact frequency %.6f accepted by user.\n", achievable_mhz);
    double max = max_adc_mhz();
    // A rate exactly at the limit passes without the second question.
    if (achievable_mhz > max)
    {
      char message[200], stay[200];
      snprintf(message, sizeof message, "DANGER: %.6fMHz exceeds max %.6fMHz.", achievable_mhz,
               max);
      snprintf(stay, sizeof stay, "Don't change; stay at %.6fMHz.", adc_rate_mhz);
      are_you_sure_show(get_display(), message, nullptr,
                        "Accept responsibility for any damage, and switch.", nullptr, stay,
                        danger_choice, this);
    }
    else
      apply_rate();
  }
  else
  {
    printf("Inexact frequency %.6f rejected by user.\n", achievable_mhz);
    requested_mhz = adc_rate_mhz;
    achievable_mhz = adc_rate_mhz;
    request_redraw();
    beep_direct_entry_rejected();
  }
  fflush(stdout);
}

void menu_config::danger_answer(int answer)
{
  if (answer == 1)
  {
    apply_rate();
    return;
  }
  printf("Out-of-spec frequency %.6f rejected by user.\n", achievable_mhz);
  fflush(stdout);
  // Resetting requested_mhz also puts the box back to the rate in force, since it shows that
  // variable.
  requested_mhz = adc_rate_mhz;
  achievable_mhz = adc_rate_mhz;
  request_redraw();
  beep_direct_entry_rejected();
}
