// The base kit's loggers and its app, device and screen facts, as a host app uses them.
#pragma once

namespace basekitdemo {

// Logs through two categories at several levels (one message below the level), one line long
// enough to be written in chunks, and one category taken over by a bridge that prints what it
// receives. Prints what it does; the lines themselves go to the system log.
void runLoggingDemo();

// Prints the app, device and screen facts and the digest and window helpers' answers.
void printFacts();

}  // namespace basekitdemo
