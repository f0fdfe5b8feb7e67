/*
 * Checks ZeltGateWayHandler through the records it writes to a simple_log, which records_of reads
 * back as a list. Making and ending a handler writes records for itself and for
 * DMS_connector_handler, nested in constructor and destructor order. Each send_command call takes
 * the next call number and writes one record per document, in the set's byte order. The handler
 * also runs with a null log.
 */
#include "Common/ZeltGwySrv/ZeltGateWay/rpc/ZeltGateWayHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/ZeltGwySrv/ZeltGateWay/rpc/TaskWorker.h"
#include "ConvUtils/simple_log.h"
#include "tests/gateway/harness/log_page.h"

namespace {

using gateway_test::records_of;

// Casts any int to the command type, so the cases can pass values outside the named commands, such
// as 7 or -1.
ZeltWwySrv::Command::type command(int value) {
    return static_cast<ZeltWwySrv::Command::type>(value);
}

TEST(ZeltGateWayHandler, MarksItsLifeAndItsConnectorHandlersInTheLog) {
    auto log = std::make_shared<simple_log>("t");
    auto worker = std::make_shared<TaskWorker>(nullptr);
    {
        // Made in an inner block so that the destructor records exist before the second check.
        ZeltGateWayHandler handler(log, worker);
        EXPECT_EQ(records_of(log->text(0, 50)), (std::vector<std::string>{
                                                    "[...] DMS_connector_handler::DMS_connector_handler",
                                                    "[...] ZeltGateWayHandler()",
                                                }));
    }
    // The destructors write in the reverse order of construction, so the connector handler's
    // record comes last.
    EXPECT_EQ(records_of(log->text(0, 50)), (std::vector<std::string>{
                                                "[...] DMS_connector_handler::DMS_connector_handler",
                                                "[...] ZeltGateWayHandler()",
                                                "[...] ~ZeltGateWayHandler()",
                                                "[...] DMS_connector_handler::~DMS_connector_handler",
                                            }));
    EXPECT_EQ(worker.use_count(), 1);  // the handler let go of the task worker
}

TEST(ZeltGateWayHandler, RecordsEachDocumentWithTheCallsNumber) {
    auto log = std::make_shared<simple_log>("t");
    ZeltGateWayHandler handler(log, std::make_shared<TaskWorker>(nullptr));
    // Each case's call number is its position among all calls. The empty set in the third case
    // still takes number 2, so the unknown command is numbered 3, and the cases must run in this
    // order.
    const struct {
        const char* name;
        int command;
        std::set<std::string> documents;
        std::vector<std::string> records;
    } cases[] = {
        {"two documents in byte order",
         0,
         {"b", "a"},
         {R"([0] send_command(CREATE_PDF, "c", "s", "a"))", R"([0] send_command(CREATE_PDF, "c", "s", "b"))"}},
        {"the next call has the next number", 1, {"x"}, {R"([1] send_command(CONVERT_WITH_ASSISTANT, "c", "s", "x"))"}},
        {"an empty set writes nothing but counts", 0, {}, {}},
        {"unknown command", 7, {"d"}, {R"([3] send_command(n/a, "c", "s", "d"))"}},
        {"negative command", -1, {"e"}, {R"([4] send_command(n/a, "c", "s", "e"))"}},
        {"values are written as they came", 0, {"q\"uote"}, {R"([5] send_command(CREATE_PDF, "c", "s", "q"uote"))"}},
    };
    size_t seen = 2;  // the construction records
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        handler.send_command(command(c.command), "c", "s", c.documents);
        const auto records = records_of(log->text(0, 50));
        ASSERT_EQ(records.size(), seen + c.records.size());
        // Only the records added by this call are compared. With two construction records and two
        // from the first case, the second case's slice starts at index 4.
        EXPECT_EQ(std::vector<std::string>(records.begin() + static_cast<long>(seen), records.end()), c.records);
        seen = records.size();
    }
}

TEST(ZeltGateWayHandler, WorksWithoutALog) {
    ZeltGateWayHandler handler(nullptr, std::make_shared<TaskWorker>(nullptr));
    // With a null log, send_command still runs and get_version still fills its out parameter.
    handler.send_command(command(0), "c", "s", {"a", "b"});
    std::string version;
    handler.get_version(version);
    EXPECT_EQ(version, "Zentrik Lumadoc (version 5.1)");
}

}  // namespace
