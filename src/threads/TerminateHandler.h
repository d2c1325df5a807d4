#pragma once

namespace vantorel {

// Installs, once per process, the handler that runs when an exception escapes the
// work of an SDK thread (or std::terminate is called for another reason): it logs the
// exception's text and a stack trace, naming the dying thread ("CoreThread", "SdkThread",
// "OutputThread", or any other thread by its log name), and then hands over to the
// handler that was installed before (which aborts).
void installTerminateHandler();

} // namespace vantorel
