/*
 * Drives the processor's I/O pins through two register blocks mapped from physical memory, under a
 * lock shared between processes. The constructor maps the blocks. A caller then takes lock(), uses
 * the pin methods and calls unlock(); a pin method called without the lock ends the process. The
 * lock is a System V semaphore set that is created to lock and removed to unlock, while lock_count
 * lets one object nest its calls.
 */
#include "board/mio_ctrl.h"

#include "platform/mio_pins.h"
#include "platform/physical_memory.h"
#include "util/exit_status.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/sem.h>
#include <unistd.h>

namespace {

// Word offsets of the GPIO controller registers for bank b (0-2).
int output_data_word(int bank)
{
  // The register pointer counts 32-bit words, so byte offsets are divided by 4: bank 2 gives 0x048
  // / 4 = 18.
  return (0x040 + 4 * bank) / 4;
}
int input_data_word(int bank)
{
  return (0x060 + 4 * bank) / 4;
}
int direction_word(int bank)
{
  // These per-bank registers repeat every 0x40 bytes, so bank 1 is at 0x244, word 145.
  return (0x204 + 0x40 * bank) / 4;
}
int output_enable_word(int bank)
{
  return (0x208 + 0x40 * bank) / 4;
}
int interrupt_mask_word(int bank)
{
  return (0x20C + 0x40 * bank) / 4;
}
int interrupt_disable_word(int bank)
{
  return (0x214 + 0x40 * bank) / 4;
}

// Does not return, so callers carry on below it without a check of their own.
void fail(const char* message)
{
  printf("%s", message);
  fflush(stdout);
  exit(EXIT_ENVIRONMENT_FAILURE);
}

volatile uint32_t* map_block(uint32_t address, uint32_t length)
{
  int fd = open_physical_memory();
  if (fd < 0)
    fail("ERROR: In hwalloc, can't open /dev/mem\n");
  void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, address);
  // The mapping stays valid after its descriptor is closed.
  close(fd);
  if (p == MAP_FAILED)
    fail("ERROR: In hwalloc, can't map memory to access physical addresses\n");
  return (volatile uint32_t*)p;
}

// With a 1 ms sleep after each try, this is at least 10 seconds.
const int LOCK_TRIES_BEFORE_FORCING = 10000;

}  // namespace

mio_ctrl::mio_ctrl()
{
  iou = map_block(MIO_IOU_ADDRESS, MIO_IOU_LENGTH);
  gpio = map_block(MIO_GPIO_ADDRESS, MIO_GPIO_LENGTH);
  lock_id = -1;
  lock_count = 0;
}

mio_ctrl::~mio_ctrl()
{
  munmap((void*)iou, MIO_IOU_LENGTH);
  munmap((void*)gpio, MIO_GPIO_LENGTH);
  // A semaphore set outlives its process, so a lock still held is removed here whatever its
  // nesting depth; otherwise the next locker would have to wait for the forced removal.
  if (lock_count > 0)
  {
    lock_count = 0;
    if (semctl(lock_id, 0, IPC_RMID) != 0)
      fail("Error in mio_ctrl:  Failure to unlock.\n");
    lock_id = -1;
  }
}

void mio_ctrl::lock()
{
  // A nested call only counts up, so two lock() calls need two unlock() calls.
  if (lock_count > 0)
  {
    lock_count++;
    return;
  }
  int tries = 0;
  bool forced = false;
  for (;;)
  {
    // IPC_CREAT with IPC_EXCL makes the test and the creation one step: of several processes
    // trying at once, one gets an id and the others keep trying.
    int id = semget(MIO_LOCK_KEY, 1, IPC_CREAT | IPC_EXCL | 0);
    if (id >= 0)
    {
      lock_id = id;
      lock_count = 1;
      return;
    }
    usleep(1000);
    tries++;
    if (tries == LOCK_TRIES_BEFORE_FORCING && !forced)
    {
      // One forced removal per call. The loop then goes back to semget, since another process may
      // create the set first.
      forced = true;
      printf("MIO lock busy for 10 seconds -- Assuming it's falsely locked and unlocking it.\n");
      fflush(stdout);
      // The holder may have let go in the meantime; only a set that is still there needs removing.
      int id = semget(MIO_LOCK_KEY, 0, 0);
      // EINVAL and EIDRM mean the set vanished after the lookup, which is the result wanted.
      if (id >= 0 && semctl(id, 0, IPC_RMID) != 0 && errno != EINVAL && errno != EIDRM)
        fail("Error in mio_ctrl:  Failure to force unlock.\n");
      lock_count = 0;
    }
  }
}

void mio_ctrl::unlock()
{
  if (lock_count == 0)
    fail("Error in mio_ctrl:  Unlocking without a lock.\n");
  lock_count--;
  // Only the outermost unlock removes the set: a count of 2 drops to 1 and the lock stays held.
  if (lock_count == 0)
  {
    if (semctl(lock_id, 0, IPC_RMID) != 0)
      fail("Error in mio_ctrl:  Failure to unlock.\n");
    lock_id = -1;
  }
}

void mio_ctrl::force_free_lock()
{
  // Removes the set whoever created it. Unlike the timeout in lock(), a set that is already gone
  // is an error here.
  int id = semget(MIO_LOCK_KEY, 0, 0);
  if (id < 0 || semctl(id, 0, IPC_RMID) != 0)
    fail("Error in mio_ctrl:  Failure to force unlock.\n");
  lock_count = 0;
}

int mio_ctrl::get_MIO_value(int n)
{
  if (lock_count == 0)
    fail("Error in mio_ctrl:  get_MIO_value without a lock.\n");
  // Banks hold 26 pins each: pin 30 is bank 1, bit 4. n must be 0 to 77.
  return get_bit(&gpio[input_data_word(n / 26)], n % 26);
}

void mio_ctrl::set_MIO_value(int n, int value)
{
  if (lock_count == 0)
    fail("Error in mio_ctrl:  set_MIO_value without a lock.\n");
  // One word holds the outputs of a whole bank and is read, changed and written back, so without
  // the lock two processes could undo each other's pins.
  volatile uint32_t* reg = &gpio[output_data_word(n / 26)];
  if (value)
    set_bit(reg, n % 26);
  else
    clear_bit(reg, n % 26);
  mio_pins_changed(gpio);
}

void mio_ctrl::set_MIO_to_GPIO_input(int n)
{
  if (lock_count == 0)
    fail("Error in mio_ctrl:  set_MIO_to_GPIO_input without a lock.\n");
  int bank = n / 26, bit = n % 26;
  // The sign needs its own test because division truncates toward zero: -1 / 26 is bank 0.
  if (n < 0 || bank > 2)
  {
    printf("ERROR: Not a valid MIO %d in set_MIO_to_GPIO_input()\n", n);
    fflush(stdout);
    exit(EXIT_ENVIRONMENT_FAILURE);
  }
  clear_bit(&gpio[direction_word(bank)], bit);
  clear_bit(&gpio[output_enable_word(bank)], bit);
  // Written whole rather than through set_bit: a one disables that pin's interrupt and zeros leave
  // the others alone.
  gpio[interrupt_disable_word(bank)] = 1u << bit;
  // Zero routes the pin to GPIO. It comes last, so the direction is already set when the switch
  // happens.
  iou[n] = 0;
  mio_pins_changed(gpio);
}

void mio_ctrl::set_MIO_to_GPIO_output(int n)
{
  if (lock_count == 0)
    fail("Error in mio_ctrl:  set_MIO_to_GPIO_output without a lock.\n");
  int bank = n / 26, bit = n % 26;
  if (n < 0 || bank > 2)
  {
    printf("ERROR: Not a valid MIO %d in set_MIO_to_GPIO_output()\n", n);
    fflush(stdout);
    exit(EXIT_ENVIRONMENT_FAILURE);
  }
  // The pin will drive whatever its output data bit holds, so set the level with set_MIO_value
  // first, as the mio_spi constructor does.
  set_bit(&gpio[direction_word(bank)], bit);
  set_bit(&gpio[output_enable_word(bank)], bit);
  gpio[interrupt_disable_word(bank)] = 1u << bit;
  iou[n] = 0;
  mio_pins_changed(gpio);
}

namespace {

const char* pin_function_name(uint32_t word)
{
  // Only bits 1 to 7 select a function. The levels are tested from the lowest bits up and the
  // first nonzero one decides; 0xC0 passes them all and gives index 6, "UART1".
  if (word & ~0xFEu)
    return "RESERVED BITS BAD";
  if (word & 0x02)
    return "QUAD_SPIO";
  if (word & 0x04)
    return "L1 Reserved 1";
  switch ((word >> 3) & 3)
  {
    case 3:
      return "L2 Reserved 3";
    case 2:
      return "Scan Test";
    case 1:
      return "L2 Reserved 1";
  }
  static const char* const level3[8] = {"GPIO", "CAN1", "I2C1",  "PJTAG",
                                        "SPI0", "TTC3", "UART1", "Trace Port Clk"};
  return level3[(word >> 5) & 7];
}

}  // namespace

void mio_ctrl::print_MIO_selections()
{
  if (lock_count == 0)
    fail("Error in mio_ctrl:  print_MIO_selections without a lock.\n");
  printf("\nMIO Register routing:\n");
  for (int n = 0; n < MIO_PIN_COUNT; n++)
  {
    uint32_t word = iou[n];
    printf("  MIO_%d%s: %20s (0x%08x)", n, n < 10 ? " " : "", pin_function_name(word), word);
    // Value, direction and interrupt state are shown only for pins routed to GPIO.
    if (word == 0)
    {
      int bank = n / 26, bit = n % 26;
      printf("  Value=%d, ", get_bit(&gpio[input_data_word(bank)], bit));
      if (get_bit(&gpio[direction_word(bank)], bit))
        printf(" OUTPUT, %s",
               get_bit(&gpio[output_enable_word(bank)], bit) ? "ENABLED " : "DISABLED ");
      else
        printf(" INPUT, %s", get_bit(&gpio[interrupt_mask_word(bank)], bit)
                                 ? "INTERRUPTS DISABLED "
                                 : "INTERRUPTS ENABLED ");
    }
    printf("\n");
    fflush(stdout);
  }
}
