#include "platform/wx/printing.h"

#include "platform/replace_file.h"

#include <wx/dcgraph.h>
#include <wx/filesys.h>
#include <wx/gtk/print.h>
#include <wx/graphics.h>
#include <wx/print.h>

#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <dlfcn.h>

#include <string>

namespace corv {

namespace {

// The printing system's settings of the data, read through its own calls looked up at run time (the program is
// built without the toolkit's headers).
const char* NativeSetting(const wxPrintData& data, const char* key)
{
    using Get = const char* (*)(GtkPrintSettings*, const char*);
    static const auto get = reinterpret_cast<Get>(::dlsym(RTLD_DEFAULT, "gtk_print_settings_get"));
    auto* native = dynamic_cast<wxGtkPrintNativeData*>(const_cast<wxPrintData&>(data).GetNativeData());
    GtkPrintSettings* settings = native ? native->GetPrintConfig() : nullptr;
    return get && settings ? get(settings, key) : nullptr;
}

// What the printing system knows by a printer's name.
enum class PrinterKind { None, Paper, File, OtherVirtual };

// A print without the dialog to a name the printing system does not know would wait for ever for a printer to
// turn up: the name is looked up first.
PrinterKind PrinterNamed(const std::string& name)
{
    using PrinterFunc = int (*)(void* printer, void* data);
    using Enumerate = void (*)(PrinterFunc, void*, void (*)(void*), int wait);
    using GetName = const char* (*)(void*);
    using IsVirtual = int (*)(void*);
    using GetBackend = void* (*)(void*);
    using TypeName = const char* (*)(void*);
    static const auto enumerate = reinterpret_cast<Enumerate>(::dlsym(RTLD_DEFAULT, "gtk_enumerate_printers"));
    static const auto getName = reinterpret_cast<GetName>(::dlsym(RTLD_DEFAULT, "gtk_printer_get_name"));
    static const auto isVirtual = reinterpret_cast<IsVirtual>(::dlsym(RTLD_DEFAULT, "gtk_printer_is_virtual"));
    static const auto getBackend = reinterpret_cast<GetBackend>(::dlsym(RTLD_DEFAULT, "gtk_printer_get_backend"));
    static const auto typeName = reinterpret_cast<TypeName>(::dlsym(RTLD_DEFAULT, "g_type_name_from_instance"));
    if (!enumerate || !getName || !isVirtual || name.empty())
        return PrinterKind::None;
    struct Search {
        const std::string* name;
        PrinterKind kind = PrinterKind::None;
    } search{&name};
    const PrinterFunc each = [](void* printer, void* data) -> int {
        auto* s = static_cast<Search*>(data);
        const char* printerName = getName(printer);
        if (!printerName || *s->name != printerName)
            return 0;
        if (!isVirtual(printer)) {
            s->kind = PrinterKind::Paper;
        } else {
            // The desktop's file printer is the one its file backend makes.
            void* backend = getBackend ? getBackend(printer) : nullptr;
            const char* type = backend && typeName ? typeName(backend) : nullptr;
            s->kind = type && std::string(type) == "GtkPrintBackendFile" ? PrinterKind::File
                                                                          : PrinterKind::OtherVirtual;
        }
        return 1;
    };
    enumerate(each, &search, nullptr, 1);
    return search.kind;
}

// The file the file printer writes when nothing was chosen in its dialog: the one the dialog proposes, "output"
// with the format's extension in the current folder.
std::filesystem::path FilePrinterDefaultFile(const wxPrintData& data)
{
    const char* base = NativeSetting(data, "output-basename");
    const char* format = NativeSetting(data, "output-file-format");
    std::string name = base && *base ? base : "output";
    name += '.';
    name += format && *format ? format : "pdf";
    std::error_code ec;
    return std::filesystem::current_path(ec) / name;
}

cairo_status_t AppendToString(void* closure, const unsigned char* bytes, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(bytes), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

void KeepChosenPrinter(wxPrintData& kept, wxPrinter& printer)
{
    // The dialog's choice lives in the printing system's settings, which the printer's data shares: the
    // printer's name and the other values are read back from there, or the next print would name no printer.
    kept = printer.GetPrintDialogData().GetPrintData();
    kept.ConvertFromNative();
}

std::filesystem::path PrintOutputFile(const wxPrintData& data)
{
    // Only the file printer puts the file it writes into the settings.
    const char* uri = NativeSetting(data, "output-uri");
    if (!uri || !*uri)
        return {};
    return wxFileSystem::URLToFileName(wxString::FromUTF8(uri)).GetFullPath().utf8_string();
}

Status PrintStraight(wxWindow* parent, wxPrintout& printout, const wxPrintData& data)
{
    std::filesystem::path file = PrintOutputFile(data);
    const std::string printerName = data.GetPrinterName().utf8_string();
    const PrinterKind kind = file.empty() ? PrinterNamed(printerName) : PrinterKind::File;
    if (file.empty() && kind == PrinterKind::File)
        file = FilePrinterDefaultFile(data);  // named, never chosen in the dialog
    if (file.empty()) {
        if (kind != PrinterKind::Paper)
            return Error::Make(ErrorKind::NotFound,
                               "The printer \"" + printerName + "\" cannot be found; the page was not printed.");
        wxPrintDialogData dialogData(data);
        wxPrinter printer(&dialogData);
        if (printer.Print(parent, &printout, false))
            return {};
        return Error::Make(ErrorKind::System, "The page could not be printed on " + data.GetPrinterName().utf8_string() + ".");
    }
    // The page size in points, as the file printer's page has it.
    const wxSize millimetres = data.GetPaperSize();
    const double width = millimetres.x > 0 ? millimetres.x * 72.0 / 25.4 : 595.0;
    const double height = millimetres.y > 0 ? millimetres.y * 72.0 / 25.4 : 842.0;
    const bool landscape = data.GetOrientation() == wxLANDSCAPE;
    const double pageWidth = landscape ? height : width;
    const double pageHeight = landscape ? width : height;
    const char* format = NativeSetting(data, "output-file-format");
    const std::string fileFormat = format ? format : "pdf";
    std::string bytes;
    cairo_surface_t* surface = nullptr;
    if (fileFormat == "ps")
        surface = cairo_ps_surface_create_for_stream(AppendToString, &bytes, pageWidth, pageHeight);
    else if (fileFormat == "svg")
        surface = cairo_svg_surface_create_for_stream(AppendToString, &bytes, pageWidth, pageHeight);
    else
        surface = cairo_pdf_surface_create_for_stream(AppendToString, &bytes, pageWidth, pageHeight);
    cairo_t* cr = cairo_create(surface);
    bool printed = true;
    {
        wxGCDC dc(wxGraphicsRenderer::GetCairoRenderer()->CreateContextFromNativeContext(cr));
        printout.SetDC(&dc);
        printout.SetPPIScreen(72, 72);
        printout.SetPPIPrinter(72, 72);
        printout.SetPageSizePixels(static_cast<int>(pageWidth), static_cast<int>(pageHeight));
        printout.SetPaperRectPixels(wxRect(0, 0, static_cast<int>(pageWidth), static_cast<int>(pageHeight)));
        printout.SetPageSizeMM(static_cast<int>(pageWidth * 25.4 / 72.0), static_cast<int>(pageHeight * 25.4 / 72.0));
        printout.OnPreparePrinting();
        int minPage = 0, maxPage = 0, fromPage = 0, toPage = 0;
        printout.GetPageInfo(&minPage, &maxPage, &fromPage, &toPage);
        printout.OnBeginPrinting();
        printed = printout.OnBeginDocument(fromPage, toPage);
        for (int page = fromPage; printed && page <= toPage && printout.HasPage(page); ++page) {
            printed = printout.OnPrintPage(page);
            cairo_show_page(cr);
        }
        printout.OnEndDocument();
        printout.OnEndPrinting();
        printout.SetDC(nullptr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const bool drawn = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!printed || !drawn)
        return Error::Make(ErrorKind::System, "The page could not be printed into " + file.string() + ".");
    return ReplaceFileWhole(file, bytes);
}

}  // namespace corv
