// The code readers of the channels: read a module's code, check it and start its channel.
#include "kestrow/frontend/multi_page_code_reader.h"

#include "kestrow/engines/common/sys_utils.h"
#include "kestrow/frontend/multi_page_channels.h"
#include "kestrow/frontend/multi_page_orders.h"
#include "kestrow/frontend/multi_page_shared.h"

namespace corv::kestrow {

using namespace multi_page;

// False means either that the reader failed, in which case code is left as it was, or that nothing
// but line ends came back.
bool MultiCodeReader::Scan_Barcode(int n, std::string* code)
{
    std::string address;
    int port = 0;
    m_page.m_config.ReadScanner(n, &address, &port);
    std::string raw, error;
    if (!codeReader || !codeReader->ScanCode(address, port, &raw, &error)) {
        m_page.Ui([&] { m_page.OnAppendLog(Format_Text("ERROR, Scan_Barcode_%d, %s", n, error.c_str()), true); });
        return false;
    }
    // The length logged is that of the raw reply, so it counts line-end characters that are
    // dropped below.
    m_page.Ui([&] {
        m_page.OnAppendLog(Format_Text("[通道%d] Scan_Barcode, Len = %d, %s", n, static_cast<int>(raw.size()), raw.c_str()), true);
    });
    code->clear();
    // CR and LF are dropped wherever they stand: the five characters "A12\r\n" are logged with Len
    // = 5 and come out as "A12".
    for (char c : raw)
        if (c != '\r' && c != '\n')
            code->push_back(c);
    // A reply of nothing but a line end is no code either.
    return !code->empty();
}

// The tests run from cheap to costly and the first failure ends the check: scan, then the fixture
// angle, then, if the settings ask for it, the work order in the database.
bool MultiCodeReader::CheckModule(int n)
{
    if (!ValidChannel(n))
        return false;
    const auto k = static_cast<std::size_t>(n - 1);
    m_page.m_nChannelState[k] = CH_SCANNING;
    // Capturing text by reference relies on Ui waiting until the call has run.
    auto status = [&](const std::string& text) { m_page.Ui([&] { m_channels.OnStatusText(n, text); }); };
    auto log = [&](const std::string& text) { m_page.AutoLog(text); };
    auto failEnd = [&](const std::string& text) {
        status(text);
        log(text);
        m_page.Ui([&] { m_channels.OnResultColor(n, 1); });
    };
    std::string code;
    if (!Scan_Barcode(n, &code)) {
        // The old code is cleared so that the previous module's code does not stay with this
        // channel.
        m_page.Ui([&] {
            m_channels.m_strChannelCode[k].clear();
            m_channels.OnStatusText(n, "FAIL, 扫描条码失败!");
            m_page.m_nChannelState[k] = CH_FAIL;
            m_channels.OnResultColor(n, 1);
        });
        return false;
    }
    m_page.Ui([&] { m_channels.m_strChannelCode[k] = code; });
    status(code);
    const ScannedCode scanned = ParseScannedCode(code);
    // A missing part is only logged and does not end the check here; the angle and database tests
    // below decide.
    if (scanned.qr.empty())
        log(Format_Text("[通道%d] ERROR, 无二维码数据!", n));
    log(Format_Text("[通道%d] 二维码数据 = %s", n, scanned.qr.c_str()));
    if (scanned.angle.empty())
        log(Format_Text("[通道%d] ERROR, 无角度数据!", n));
    log(Format_Text("[通道%d] 角度 = %s", n, scanned.angle.c_str()));
    if (scanned.imei.empty())
        log(Format_Text("[通道%d] ERROR, 无IMEI数据!", n));
    log(Format_Text("[通道%d] IMEI数据 = %s", n, scanned.imei.c_str()));
    m_page.Ui([&] { m_channels.m_strChannelImei[k] = scanned.imei; });

    if (!AngleWithinTolerance(scanned.angle, m_page.m_config.ReadScannerAngle(n))) {
        failEnd(Format_Text("[通道%d] FAIL, 夹具模块%s放置异常!", n, scanned.imei.c_str()));
        return false;
    }
    bool connSql = false;
    std::string product, moName;
    // The settings are copied in one turn on the UI thread, so the query below works on one
    // consistent set and runs without holding that thread up.
    m_page.Ui([&] {
        connSql = m_page.m_config.m_nConnSqlServer == 1;
        product = m_orders.m_order.Item(MO_ITEM_MODEL_PRODUCT);
        moName = m_page.m_config.m_strMoName;
    });
    if (connSql) {
        status(Format_Text("连接SQL数据库查询 %s 数据", scanned.imei.c_str()));
        WorkOrder record;
        // Only 8 lets the check go on. 9 is reported as an IMEI absent from the work orders, and
        // any other value as a failed read, including the -1 used when the page has no database.
        const int found = m_page.database ? m_page.database->FindImei(product, scanned.imei, &record) : -1;
        if (found == 9) {
            failEnd(Format_Text("[通道%d] FAIL, 工单中无IMEI(%s)数据!", n, scanned.imei.c_str()));
            return false;
        }
        if (found != 8) {
            failEnd(Format_Text("[通道%d] FAIL, 读取SQL数据库IMEI %s 数据失败!", n, scanned.imei.c_str()));
            return false;
        }
        const std::string text = Format_Text("[通道%d] IMEI:%s, SN:%s, MO:%s", n, record.Item(0).c_str(),
                                             record.Item(1).c_str(), record.Item(2).c_str());
        status(text);
        log(text);
        // Finding the record is not enough: its order, item 2, must equal the page's exactly, so a
        // module of another order is refused.
        if (record.Item(2) != moName) {
            failEnd(Format_Text("[通道%d] FAIL, IMEI的工单数据(%s)不匹配!", n, record.Item(2).c_str()));
            return false;
        }
    }
    return true;
}

}  // namespace corv::kestrow
