// .Zo files: any file loads or is refused with the document untouched, and a file loaded, stored and loaded
// again gives the same document.
#include "fuzz/fuzz_support.h"
#include "trelvik/document/impedance_doc.h"

#include <memory>

using trelvik::CImpedanceCalculatorDoc;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto doc = std::make_unique<CImpedanceCalculatorDoc>();
    // Plants a known text and clears the modified flag after it, so a lost text or a set flag
    // after a refusal can only come from Load.
    doc->SetField(3, 4, "kept");
    doc->SetModifiedFlag(false);
    auto structure = doc->Load({data, size});
    if (!structure.ok()) {
        FUZZ_CHECK(doc->GetField(3, 4) == "kept" && !doc->IsModified(), "a refused file leaves the document alone");
        return 0;
    }
    // Checked before the value is handed to Store as the structure to write.
    FUZZ_CHECK(*structure >= 0 && *structure < CImpedanceCalculatorDoc::kStructureCount, "the structure is one of 15");
    auto image = doc->Store(*structure);
    FUZZ_CHECK(image.ok(), "a loaded document stores");
    // A fresh document, so a text that Store dropped cannot be hidden by one left from the first
    // load.
    auto again = std::make_unique<CImpedanceCalculatorDoc>();
    auto structureAgain = again->Load(*image);
    FUZZ_CHECK(structureAgain.ok() && *structureAgain == *structure, "a stored document loads");
    // Compares the fields of every structure, not just of the one loaded.
    for (int f = 0; f < CImpedanceCalculatorDoc::kFieldCount; ++f)
        for (int s = 0; s < CImpedanceCalculatorDoc::kStructureCount; ++s)
            FUZZ_CHECK(again->GetField(f, s) == doc->GetField(f, s), "every text survives a store and load");
    return 0;
}
