// A test run once on a real SQLite file and once on a database of the real
// PostgreSQL server the tests start: where_ names the records' place.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "scratch.h"
#include "support/pgserver.h"

namespace qmrtest {

enum class Db { Sqlite, Postgres };

class OnBothStores : public ::testing::TestWithParam<Db> {
public:
    static std::string storeName(const ::testing::TestParamInfo<Db>& info)
    {
        return info.param == Db::Sqlite ? "Sqlite" : "Postgres";
    }

protected:
    void SetUp() override
    {
        if (GetParam() == Db::Postgres) {
            auto& server = PgServer::shared();
            ASSERT_TRUE(server.running()) << server.why();
            where_ = server.createDatabase();
            ASSERT_FALSE(where_.empty()) << server.why();
        } else {
            where_ = t_.at("records.db");
        }
    }
    Scratch t_;
    std::string where_;
};

}  // namespace qmrtest
