// Trelvik's automation service on the session bus. A client asks the class factory for an object of
// its own and calls the calculation methods on it by name; the object lives until the client
// releases it, and the program ends when the last object is released or the bus goes away (a
// calculation still running then is stopped and its call answered with the reason).
#pragma once

#include <chrono>
#include <string>

namespace trelvik {

inline constexpr const char* kAutomationBusName = "com.corvane.Trelvik";
inline constexpr const char* kAutomationFactoryPath = "/com/corvane/Trelvik";
inline constexpr const char* kAutomationObjectPathPrefix = "/com/corvane/Trelvik/Document/";
inline constexpr const char* kAutomationFactoryInterface = "com.corvane.Trelvik.ClassFactory";
inline constexpr const char* kAutomationDocumentInterface = "com.corvane.Trelvik.Document";

// What the service lets one client use. A client connection may have kAutomationCallsPerClient
// calculations waiting or running at once; a call beyond them is refused at once with the reason. The
// calculations run on kAutomationWorkerThreads worker threads, each call wholly on its worker, so the
// service computes on at most that many threads. Clients are served in turn: a free worker goes to the
// client running the fewest calls, and no client runs on more than all workers but one. Every calculation
// call is answered within kAutomationCallLimit of its arrival (below the bus's default reply timeout of
// 25 s): one that has not ended by then is stopped and refused, saying how long it waited for a worker
// and how long it ran (or that it never started).
inline constexpr unsigned kAutomationCallsPerClient = 8;
inline constexpr unsigned kAutomationWorkerThreads = 4;
inline constexpr std::chrono::seconds kAutomationCallLimit{20};

// The interface description the service publishes: the document's methods with their argument
// names and types (doubles, booleans for the ground boxes), and the factory.
std::string AutomationIntrospectionXml();

// Whether a command-line argument asks for the automation service ("/Automation", as the desktop's
// activation starts it; "/Embedding" too).
bool IsAutomationSwitch(const std::string& arg);

// Serves on the session bus until the last object is released or the bus closes. Returns the
// program's exit code: 0, or 1 when the bus cannot be reached or the name is taken.
int RunAutomationServer();

}  // namespace trelvik
