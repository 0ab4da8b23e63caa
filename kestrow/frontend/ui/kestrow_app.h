// The upgrade tool's application object: builds the engine factory and the libraries the view initialises,
// then the main window with its caption.
#pragma once

#include <wx/app.h>

#include <memory>

#include "platform/wx/reporting_app.h"
#include "kestrow/frontend/engine_factory.h"
#include "kestrow/frontend/libraries.h"

namespace corv::kestrow {

class CMainFrame;

class CKestrowApp : public corv::ReportingApp {
public:
    bool OnInit() override;
    int OnExit() override;
    CMainFrame* Frame() const { return m_frame; }

protected:
    // An exception that escaped is kept in the single-port page's log too.
    void LogEscapedException(const std::string& text) override;
    // Where the engines and libraries come from; a test hands in its own.
    virtual std::unique_ptr<IEngineFactory> MakeEngineFactory();
    virtual std::unique_ptr<IKestrowLibraries> MakeLibraries();

private:
    std::unique_ptr<IEngineFactory> m_factory;
    std::unique_ptr<IKestrowLibraries> m_libraries;
    CMainFrame* m_frame = nullptr;
};

}  // namespace corv::kestrow
