// The module's one log handle slot: open only during a call, null between calls and when the host
// library has no log. Operations pass it unchanged, null included, to log_debug and log_debug_fmt.
#pragma once

void* module_log_handle();

// The call frame's side: open the slot when empty, close it when open.
void open_module_log();
void close_module_log();
