// OBQSyslog: the process-wide UDP syslog client that message lines are forwarded through.
#pragma once

// Prepares the client (no-op when already open). facility is the code already multiplied by 8,
// 0 meaning user (8).
void OBQSyslog_Open(const char* tag, unsigned facility);
// Forwards one line; opens the client first when needed. The text is sent as it is (no format).
void OBQSyslog_Send(int priority, const char* text);
// Closes the client (used by tests to start over).
void OBQSyslog_Close();
