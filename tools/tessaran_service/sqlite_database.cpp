/*
 * Wraps the SQLite C API in owning objects that turn error codes into SqliteError. A
 * SqliteDatabase holds the connection and hands out statements, which are bound, stepped and read,
 * then finalized by their destructor. Statements borrow the connection, so they must be gone
 * before it closes. The depth counter of the database lets nested transaction() calls join the
 * outermost one.
 */
#include "tools/tessaran_service/sqlite_database.hpp"

#include <sqlite3.h>

#include <utility>

namespace tessaran::service {
namespace {

// The connection's message describes its latest failed call, so this must run before another call
// on it. The mask keeps the primary code of an extended one: SQLITE_BUSY_SNAPSHOT, 517, becomes
// 517 & 0xff = 5, SQLITE_BUSY.
[[noreturn]] void fail(sqlite3* connection, int code) {
    const char* message = connection != nullptr ? sqlite3_errmsg(connection) : sqlite3_errstr(code);
    throw SqliteError(code & 0xff, message != nullptr ? message : sqlite3_errstr(code));
}

void check(sqlite3* connection, int code) {
    if (code != SQLITE_OK) {
        fail(connection, code);
    }
}

}  // namespace

// Compiles just the first statement in sql, as the tail pointer is not asked for. When preparation
// fails SQLite leaves statement_ null, so throwing from the constructor leaks nothing.
SqliteStatement::SqliteStatement(sqlite3* connection, std::string_view sql)
    : connection_(connection) {
    check(connection_, sqlite3_prepare_v2(connection_, sql.data(), static_cast<int>(sql.size()),
                                          &statement_, nullptr));
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(statement_);
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away before
    // step().
    check(connection_, sqlite3_bind_text(statement_, index, text.data(),
                                         static_cast<int>(text.size()), SQLITE_TRANSIENT));
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::int64_t number) {
    check(connection_, sqlite3_bind_int64(statement_, index, number));
    return *this;
}

bool SqliteStatement::step() {
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) {
        return true;
    }
    if (code == SQLITE_DONE) {
        return false;
    }
    fail(connection_, code);
}

void SqliteStatement::run() {
    while (step()) {
    }
}

std::string SqliteStatement::text(int column) const {
    // The text is fetched before its size because the fetch may convert the value and change its
    // length. Building the string from the size keeps embedded zero bytes; a NULL column becomes
    // empty text.
    const auto* bytes = sqlite3_column_text(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    return bytes == nullptr ? std::string()
                            : std::string(reinterpret_cast<const char*>(bytes), size);
}

std::int64_t SqliteStatement::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

// NOMUTEX leaves out SQLite's lock on the connection, so threads must not use one database object
// at the same time.
SqliteDatabase::SqliteDatabase(const std::string& file) {
    const int code = sqlite3_open_v2(
        file.c_str(), &connection_,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
        nullptr);
    if (code != SQLITE_OK) {
        // A failed open usually still yields a handle. It holds the message, which is copied
        // first, and it must be closed here since the destructor does not run after a throwing
        // constructor.
        const std::string message =
            connection_ != nullptr ? sqlite3_errmsg(connection_) : sqlite3_errstr(code);
        sqlite3_close(connection_);
        connection_ = nullptr;
        throw SqliteError(code & 0xff, message);
    }
}

// sqlite3_close refuses while a statement is still unfinalized, hence the rule that statements go
// first. A moved-from object holds null, for which the call does nothing.
SqliteDatabase::~SqliteDatabase() {
    sqlite3_close(connection_);
}

SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)), depth_(other.depth_) {}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept {
    if (this != &other) {
        sqlite3_close(connection_);
        connection_ = std::exchange(other.connection_, nullptr);
        depth_ = other.depth_;
    }
    return *this;
}

void SqliteDatabase::exec(const std::string& sql) {
    char* message = nullptr;
    const int code = sqlite3_exec(connection_, sql.c_str(), nullptr, nullptr, &message);
    if (code != SQLITE_OK) {
        // SQLite allocates the message, so it is copied and freed before the throw.
        const std::string text = message != nullptr ? message : sqlite3_errstr(code);
        sqlite3_free(message);
        throw SqliteError(code & 0xff, text);
    }
}

std::string SqliteDatabase::value(std::string_view sql) {
    SqliteStatement statement = prepare(sql);
    return statement.step() ? statement.text(0) : std::string();
}

void SqliteDatabase::transaction(const std::function<void()>& work) {
    // There is no savepoint for a nested call: if the outer work catches an exception from it, the
    // changes made so far stay and are committed with the rest.
    if (depth_ > 0) {
        work();
        return;
    }
    // IMMEDIATE takes the write lock at once, so the work never has to give up half-way for
    // another writer.
    exec("BEGIN IMMEDIATE");
    // Counted after BEGIN has succeeded, so a failed BEGIN leaves the depth at 0.
    ++depth_;
    try {
        work();
        exec("COMMIT");
        --depth_;
    } catch (...) {
        --depth_;
        // Some errors, such as a full disk, can make SQLite roll back by itself, and a second
        // ROLLBACK would then fail. The plain C call is used because exec() could throw and
        // replace the exception being passed on.
        if (sqlite3_get_autocommit(connection_) == 0) {
            sqlite3_exec(connection_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        throw;
    }
}

}  // namespace tessaran::service
