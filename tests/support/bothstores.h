// A test run once on a real SQLite file and once on a database of the real
// PostgreSQL server the tests start: where_ names the records' place.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "scratch.h"
#include "support/pgserver.h"

namespace qmrtest {

enum class Db { Sqlite, Postgres };

// The place of fresh records on a store: a file in the scratch folder, or a
// new database of the shared server; empty (why says why) when there is none.
inline std::string freshRecords(Db db, const Scratch& t, std::string& why)
{
    if (db == Db::Sqlite) return t.at("records.db");
    auto& server = PgServer::shared();
    if (!server.running()) {
        why = server.why();
        return {};
    }
    std::string where = server.createDatabase();
    if (where.empty()) why = server.why();
    return where;
}

class OnBothStores : public ::testing::TestWithParam<Db> {
public:
    static std::string storeName(const ::testing::TestParamInfo<Db>& info)
    {
        return info.param == Db::Sqlite ? "Sqlite" : "Postgres";
    }

protected:
    void SetUp() override
    {
        std::string why;
        where_ = freshRecords(GetParam(), t_, why);
        ASSERT_FALSE(where_.empty()) << why;
    }
    Scratch t_;
    std::string where_;
};

}  // namespace qmrtest
