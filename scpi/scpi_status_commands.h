#pragma once
// The commands that are the status model alone, answered by the library for every instrument:
// *CLS *ESE *ESE? *ESR? *SRE *SRE? *STB? *OPC *OPC? *WAI, SYSTem:ERRor[:NEXT]?,
// SYSTem:ERRor:COUNt?, SYSTem:ERRor:ALL? and SYSTem:VERSion? (1999.0).

class scpi_table;

void scpi_add_status_commands(scpi_table& table);
