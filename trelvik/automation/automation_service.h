// Trelvik's automation service on the session bus. A client asks the class factory for an object of
// its own and calls the calculation methods on it by name; the object lives until the client
// releases it, and the program ends when the last object is released or the bus goes away.
#pragma once

#include <string>

namespace trelvik {

inline constexpr const char* kAutomationBusName = "com.corvane.Trelvik";
inline constexpr const char* kAutomationFactoryPath = "/com/corvane/Trelvik";
inline constexpr const char* kAutomationObjectPathPrefix = "/com/corvane/Trelvik/Document/";
inline constexpr const char* kAutomationFactoryInterface = "com.corvane.Trelvik.ClassFactory";
inline constexpr const char* kAutomationDocumentInterface = "com.corvane.Trelvik.Document";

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
