#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vantorel::test {

// Records every statement that the SQLite connections opened while it lives run, when they
// start to run: the SQL text as prepared, and the text with the bound values written in
// (SQLite's expanded form: texts quoted, numbers as digits). Connections opened before it
// are not traced. One recorder lives at a time; connections that outlive it stop recording.
class StatementTrace {
public:
    struct Statement {
        std::string sql;
        std::string expanded;
    };

    StatementTrace();
    ~StatementTrace();
    StatementTrace(const StatementTrace&) = delete;
    StatementTrace& operator=(const StatementTrace&) = delete;

    std::vector<Statement> statements() const;
    // The statements whose SQL text begins with the prefix.
    std::vector<Statement> startingWith(const std::string& prefix) const;
    std::size_t size() const { return statements().size(); }
    void clear();
    // Also hands each statement to the function, on the thread that runs it, after recording
    // it: a way to act at a known point inside an operation. The function must not run
    // statements on that connection, nor set a listener.
    void setListener(std::function<void(const Statement&)> listener);

    // Called by the connections' trace hook, on the thread that runs the statement.
    void record(Statement statement);

private:
    mutable std::mutex mutex_;
    std::vector<Statement> statements_;
    std::function<void(const Statement&)> listener_;
};

// The SQL text with each "?" replaced, in order, by the value as the expanded form writes
// it, for comparing with Statement::expanded. The text must hold "?" only as parameters.
std::string withValues(const std::string& sql, const std::vector<std::string>& literals);
// A text value as the expanded form writes it: in single quotes, quotes doubled.
std::string quoted(const std::string& text);

} // namespace vantorel::test
