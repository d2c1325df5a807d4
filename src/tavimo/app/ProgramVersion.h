#pragma once

// The program's version, as the about page, the log and crash reports show it.
#define TAVIMO_PROGRAM_VERSION "1.9.0.3315"
