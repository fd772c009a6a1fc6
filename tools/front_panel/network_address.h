#pragma once

// The board's own IP address from the kernel's routing table ("/proc/net/fib_trie" format): the
// first local host route that is not the loopback. False when there is none or the file is missing.
bool find_network_address(const char* fib_trie_path, char* address, int size);
