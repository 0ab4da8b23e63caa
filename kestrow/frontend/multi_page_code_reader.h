// The code readers of the ten-channel page: read a module's code, check its angle, its IMEI and its work order.
#pragma once

#include <memory>
#include <string>

#include "kestrow/frontend/code_reader.h"
#include "kestrow/frontend/multi_page_context.h"

namespace corv::kestrow {

class MultiChannels;
class MultiOrders;

class MultiCodeReader {
public:
    MultiCodeReader(MultiPageContext& page, MultiChannels& channels, const MultiOrders& orders)
        : m_page(page), m_channels(channels), m_orders(orders)
    {
    }

    std::shared_ptr<ICodeReader> codeReader = MakeTcpCodeReader();

    // Reads and checks the module on channel n; true when it may be downloaded. Called from the fixture
    // loop's thread; the reader and the database are used on that thread, the page's state through the UI
    // thread.
    bool CheckModule(int n);

private:
    bool Scan_Barcode(int n, std::string* code);

    MultiPageContext& m_page;
    MultiChannels& m_channels;
    const MultiOrders& m_orders;
};

}  // namespace corv::kestrow
