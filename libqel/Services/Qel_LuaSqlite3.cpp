#include "Qel_LuaSqlite3.hpp"
#include "Qel_Lua.hpp"
#include "Qel_LuaNumber.hpp"

#include <sqlite3.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <new>

// Every call into SQLite returns before any Lua error is raised: SQLite is C
// and must never be unwound through (Lua errors are C++ exceptions here).
// That is why exec runs its own prepare/step loop instead of handing a Lua
// callback to sqlite3_exec, and why SQL functions written in Lua run under
// lua_cpcall.

namespace
{

const char kDatabaseType[] = "sqlite3 database";
const char kStatementType[] = "sqlite3 statement";
const char kContextType[] = "sqlite3 context";

struct Statement;
struct Function;

// The connection outlives its Lua userdata while statements still point at
// it, because Lua may collect a database and its statements in any order.
struct Database
{
    sqlite3* fHandle;
    Statement* fStatements; // live statements, finalized when the database closes
    int fReferences;
    Function* fFunctions; // SQL functions written in Lua
    lua_State* fThread;   // the thread they run on, anchored by fThreadRef
    int fThreadRef;
    int fAggregatesRef; // table: aggregate block (light userdata) -> its data
    int fCallbackDepth; // > 0 while one of them runs
};

struct Statement
{
    sqlite3_stmt* fHandle;
    Database* fDatabase;
    Statement* fNext;
    Statement* fPrevious;
    bool fFinalizeWhenDone; // made by db:nrows/rows/urows for one loop
    bool fLoopEnded;        // that loop ran to its end
    bool fRunning;          // inside sqlite3_step, _reset or _finalize
};

// A function created by db:create_function or db:create_aggregate; its Lua
// values live in the registry.
struct Function
{
    Database* fDatabase;
    int fStep;  // the scalar function, or the aggregate's step
    int fFinal; // the aggregate's final function; LUA_NOREF for scalars
    int fUserData;
    Function* fNext;
};

struct DatabaseBox
{
    Database* fDatabase;
};

void ReleaseDatabase(Database* database)
{
    if (database && --database->fReferences == 0)
    {
        delete database;
    }
}

// SQLite may call a Lua aggregate's final function from _step, _reset and
// _finalize; while it runs, the statement refuses to be stepped, reset or
// finalized again from Lua.
int Step(Statement* statement)
{
    if (statement->fRunning)
    {
        return SQLITE_MISUSE;
    }
    statement->fRunning = true;
    const int rc = sqlite3_step(statement->fHandle);
    statement->fRunning = false;
    return rc;
}

int Reset(Statement* statement)
{
    if (statement->fRunning)
    {
        return SQLITE_MISUSE;
    }
    statement->fRunning = true;
    const int rc = sqlite3_reset(statement->fHandle);
    statement->fRunning = false;
    return rc;
}

int FinalizeStatement(Statement* statement)
{
    if (!statement->fHandle)
    {
        return SQLITE_OK;
    }
    if (statement->fRunning)
    {
        return SQLITE_MISUSE;
    }
    statement->fRunning = true;
    int rc = sqlite3_finalize(statement->fHandle);
    statement->fRunning = false;
    statement->fHandle = nullptr;
    Database* database = statement->fDatabase;
    if (statement->fPrevious)
    {
        statement->fPrevious->fNext = statement->fNext;
    }
    else if (database && database->fStatements == statement)
    {
        database->fStatements = statement->fNext;
    }
    if (statement->fNext)
    {
        statement->fNext->fPrevious = statement->fPrevious;
    }
    statement->fNext = statement->fPrevious = nullptr;
    return rc;
}

void ReleaseFunctions(lua_State* L, Database* database)
{
    while (Function* function = database->fFunctions)
    {
        database->fFunctions = function->fNext;
        luaL_unref(L, LUA_REGISTRYINDEX, function->fStep);
        luaL_unref(L, LUA_REGISTRYINDEX, function->fFinal);
        luaL_unref(L, LUA_REGISTRYINDEX, function->fUserData);
        delete function;
    }
    luaL_unref(L, LUA_REGISTRYINDEX, database->fThreadRef);
    database->fThreadRef = LUA_NOREF;
    luaL_unref(L, LUA_REGISTRYINDEX, database->fAggregatesRef);
    database->fAggregatesRef = LUA_NOREF;
    database->fThread = nullptr;
}

// Callers make sure no function of the database is running.
int CloseDatabase(lua_State* L, Database* database)
{
    if (!database->fHandle)
    {
        return SQLITE_OK;
    }
    while (database->fStatements)
    {
        FinalizeStatement(database->fStatements);
    }
    int rc = sqlite3_close(database->fHandle);
    if (rc == SQLITE_OK)
    {
        database->fHandle = nullptr;
        ReleaseFunctions(L, database);
    }
    return rc;
}

// ------------------------------------------------------------ checkers

Database* CheckDatabase(lua_State* L, int index)
{
    DatabaseBox* box = static_cast<DatabaseBox*>(luaL_checkudata(L, index, kDatabaseType));
    if (!box->fDatabase || !box->fDatabase->fHandle)
    {
        luaL_error(L, "attempt to use closed database");
    }
    return box->fDatabase;
}

Statement* CheckStatement(lua_State* L, int index)
{
    Statement* statement = static_cast<Statement*>(luaL_checkudata(L, index, kStatementType));
    if (!statement->fHandle)
    {
        luaL_error(L, "attempt to use closed statement");
    }
    return statement;
}

int PushOpenFailure(lua_State* L, int code, const char* message)
{
    lua_pushnil(L);
    lua_pushinteger(L, code);
    lua_pushstring(L, message);
    return 3;
}

// ------------------------------------------------------------ values

void PushColumn(lua_State* L, sqlite3_stmt* handle, int column)
{
    switch (sqlite3_column_type(handle, column))
    {
    case SQLITE_INTEGER:
        lua_pushnumber(L, static_cast<lua_Number>(sqlite3_column_int64(handle, column)));
        break;
    case SQLITE_FLOAT:
        lua_pushnumber(L, sqlite3_column_double(handle, column));
        break;
    case SQLITE_TEXT:
    {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(handle, column));
        lua_pushlstring(L, text ? text : "", text ? sqlite3_column_bytes(handle, column) : 0);
        break;
    }
    case SQLITE_BLOB:
    {
        // A zero-length blob comes back as a null pointer.
        const char* bytes = static_cast<const char*>(sqlite3_column_blob(handle, column));
        lua_pushlstring(L, bytes ? bytes : "", bytes ? sqlite3_column_bytes(handle, column) : 0);
        break;
    }
    default:
        lua_pushnil(L);
        break;
    }
}

// Binds the Lua value at index to parameter n. Returns the SQLite code, or -1
// when the value has no SQL counterpart (tables, functions, ...).
int BindValue(lua_State* L, sqlite3_stmt* handle, int n, int index)
{
    switch (lua_type(L, index))
    {
    case LUA_TNONE:
    case LUA_TNIL:
        return sqlite3_bind_null(handle, n);
    case LUA_TBOOLEAN:
        return sqlite3_bind_int(handle, n, lua_toboolean(L, index) ? 1 : 0);
    case LUA_TNUMBER:
    {
        // Whole numbers go in as integers so that typeof(), integer keys and
        // comparisons with stored integers behave as the script expects.
        const double value = lua_tonumber(L, index);
        if (std::floor(value) == value && value >= -9223372036854775808.0 &&
            value < 9223372036854775808.0)
        {
            return sqlite3_bind_int64(handle, n, static_cast<sqlite3_int64>(value));
        }
        return sqlite3_bind_double(handle, n, value);
    }
    case LUA_TSTRING:
    {
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        return sqlite3_bind_text64(handle, n, text, length, SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    default:
        return -1;
    }
}

void RaiseUnsupported(lua_State* L, int index, const char* function)
{
    luaL_error(L, "bad argument #%d to '%s' (unsupported type %s)", index, function,
               luaL_typename(L, index));
}

// ------------------------------------------------------------ statements

// Pushes a statement userdata that holds no SQLite statement yet. It exists
// before the statement is prepared, so that a Lua memory error raised while
// making it cannot leak one. Its environment holds the database userdata (at
// index), so a database in use by a live statement or loop is never collected.
Statement* NewStatement(lua_State* L, Database* database, int index)
{
    Statement* statement = static_cast<Statement*>(lua_newuserdata(L, sizeof(Statement)));
    statement->fHandle = nullptr;
    statement->fDatabase = database;
    statement->fPrevious = nullptr;
    statement->fNext = nullptr;
    statement->fFinalizeWhenDone = false;
    statement->fLoopEnded = false;
    statement->fRunning = false;
    luaL_getmetatable(L, kStatementType);
    lua_setmetatable(L, -2);
    ++database->fReferences; // released by __gc, now in place
    lua_createtable(L, 1, 0);
    lua_pushvalue(L, index);
    lua_rawseti(L, -2, 1);
    lua_setfenv(L, -2);
    return statement;
}

void AttachHandle(Statement* statement, sqlite3_stmt* handle)
{
    Database* database = statement->fDatabase;
    statement->fHandle = handle;
    statement->fNext = database->fStatements;
    if (database->fStatements)
    {
        database->fStatements->fPrevious = statement;
    }
    database->fStatements = statement;
}

// Prepares the first statement of the SQL at index and leaves it on the
// stack; on failure pops it and returns the SQLite code (SQLITE_MISUSE for
// SQL that holds no statement).
int PrepareStatement(lua_State* L, Database* database, int index, Statement** out)
{
    size_t length = 0;
    const char* sql = luaL_checklstring(L, index, &length);
    if (length > static_cast<size_t>(INT_MAX))
    {
        return SQLITE_TOOBIG;
    }
    Statement* statement = NewStatement(L, database, 1);
    sqlite3_stmt* handle = nullptr;
    const int rc =
        sqlite3_prepare_v2(database->fHandle, sql, static_cast<int>(length), &handle, nullptr);
    if (rc != SQLITE_OK || !handle)
    {
        sqlite3_finalize(handle);
        lua_pop(L, 1);
        return rc != SQLITE_OK ? rc : SQLITE_MISUSE;
    }
    AttachHandle(statement, handle);
    *out = statement;
    return SQLITE_OK;
}

int StatementStep(lua_State* L)
{
    Statement* statement = CheckStatement(L, 1);
    lua_pushinteger(L, Step(statement));
    return 1;
}

int StatementReset(lua_State* L)
{
    Statement* statement = CheckStatement(L, 1);
    lua_pushinteger(L, Reset(statement));
    return 1;
}

int StatementFinalize(lua_State* L)
{
    Statement* statement = static_cast<Statement*>(luaL_checkudata(L, 1, kStatementType));
    if (statement->fRunning)
    {
        return luaL_error(L, "attempt to finalize a running statement");
    }
    lua_pushinteger(L, FinalizeStatement(statement));
    return 1;
}

int StatementIsOpen(lua_State* L)
{
    Statement* statement = static_cast<Statement*>(luaL_checkudata(L, 1, kStatementType));
    lua_pushboolean(L, statement->fHandle != nullptr);
    return 1;
}

int StatementGC(lua_State* L)
{
    Statement* statement = static_cast<Statement*>(luaL_checkudata(L, 1, kStatementType));
    FinalizeStatement(statement);
    ReleaseDatabase(statement->fDatabase);
    statement->fDatabase = nullptr;
    return 0;
}

int StatementToString(lua_State* L)
{
    Statement* statement = static_cast<Statement*>(luaL_checkudata(L, 1, kStatementType));
    if (statement->fHandle)
    {
        lua_pushfstring(L, "sqlite3 statement (%p)", static_cast<void*>(statement));
    }
    else
    {
        lua_pushfstring(L, "sqlite3 statement (closed)");
    }
    return 1;
}

int StatementBind(lua_State* L)
{
    Statement* statement = CheckStatement(L, 1);
    const int n = Qel::LuaNumber::CheckInt(L, 2);
    const int rc = BindValue(L, statement->fHandle, n, 3);
    if (rc < 0)
    {
        RaiseUnsupported(L, 3, "bind");
    }
    lua_pushinteger(L, rc);
    return 1;
}

int StatementBindBlob(lua_State* L)
{
    Statement* statement = CheckStatement(L, 1);
    const int n = Qel::LuaNumber::CheckInt(L, 2);
    size_t length = 0;
    const char* bytes = luaL_checklstring(L, 3, &length);
    lua_pushinteger(L, sqlite3_bind_blob64(statement->fHandle, n, bytes, length, SQLITE_TRANSIENT));
    return 1;
}

int StatementBindValues(lua_State* L)
{
    Statement* statement = CheckStatement(L, 1);
    const int given = lua_gettop(L) - 1;
    const int wanted = sqlite3_bind_parameter_count(statement->fHandle);
    if (given != wanted)
    {
        return luaL_error(L, "incorrect number of parameters to bind (%d given, %d to bind)", given,
                          wanted);
    }
    for (int n = 1; n <= given; ++n)
    {
        const int rc = BindValue(L, statement->fHandle, n, n + 1);
        if (rc < 0)
        {
            RaiseUnsupported(L, n + 1, "bind_values");
        }
        if (rc != SQLITE_OK)
        {
            lua_pushinteger(L, rc);
            return 1;
        }
    }
    lua_pushinteger(L, SQLITE_OK);
    return 1;
}

// Parameters named :name, $name or @name take table.name; anonymous ones (?
// and ?NNN) take the table's array entry at their position.
int StatementBindNames(lua_State* L)
{
    Statement* statement = CheckStatement(L, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    const int count = sqlite3_bind_parameter_count(statement->fHandle);
    for (int n = 1; n <= count; ++n)
    {
        const char* name = sqlite3_bind_parameter_name(statement->fHandle, n);
        if (name && (name[0] == ':' || name[0] == '$' || name[0] == '@'))
        {
            lua_getfield(L, 2, name + 1);
        }
        else
        {
            lua_rawgeti(L, 2, n);
        }
        const int rc = BindValue(L, statement->fHandle, n, -1);
        if (rc < 0)
        {
            return luaL_error(L,
                              "bad argument #1 to 'bind_names' (unsupported type %s for "
                              "parameter %s)",
                              luaL_typename(L, -1), name ? name : "?");
        }
        lua_pop(L, 1);
        if (rc != SQLITE_OK)
        {
            lua_pushinteger(L, rc);
            return 1;
        }
    }
    lua_pushinteger(L, SQLITE_OK);
    return 1;
}

int StatementBindParameterCount(lua_State* L)
{
    Statement* statement = CheckStatement(L, 1);
    lua_pushinteger(L, sqlite3_bind_parameter_count(statement->fHandle));
    return 1;
}

int StatementBindParameterName(lua_State* L)
{
    Statement* statement = CheckStatement(L, 1);
    const char* name =
        sqlite3_bind_parameter_name(statement->fHandle, Qel::LuaNumber::CheckInt(L, 2));
    if (!name)
    {
        return 0;
    }
    lua_pushstring(L, name);
    return 1;
}

int StatementClearBindings(lua_State* L)
{
    Statement* statement = CheckStatement(L, 1);
    if (statement->fRunning)
    {
        // Unlike the bind calls, SQLite does not refuse this mid-step.
        lua_pushinteger(L, SQLITE_MISUSE);
        return 1;
    }
    lua_pushinteger(L, sqlite3_clear_bindings(statement->fHandle));
    return 1;
}

int StatementColumns(lua_State* L)
{
    Statement* statement = CheckStatement(L, 1);
    lua_pushinteger(L, sqlite3_column_count(statement->fHandle));
    return 1;
}

// Column numbers of get_value, get_name and get_type count from 0.
int CheckColumn(lua_State* L, Statement* statement, int index)
{
    const int column = Qel::LuaNumber::CheckInt(L, index);
    if (column < 0 || column >= sqlite3_column_count(statement->fHandle))
    {
        luaL_argerror(L, index, "column index out of range");
    }
    return column;
}

int StatementGetValue(lua_State* L)
{
    Statement* statement = CheckStatement(L, 1);
    PushColumn(L, statement->fHandle, CheckColumn(L, statement, 2));
    return 1;
}

int StatementGetName(lua_State* L)
{
    Statement* statement = CheckStatement(L, 1);
    lua_pushstring(L, sqlite3_column_name(statement->fHandle, CheckColumn(L, statement, 2)));
    return 1;
}

int StatementGetType(lua_State* L)
{
    Statement* statement = CheckStatement(L, 1);
    const char* type = sqlite3_column_decltype(statement->fHandle, CheckColumn(L, statement, 2));
    if (!type)
    {
        return 0;
    }
    lua_pushstring(L, type);
    return 1;
}

enum RowShape
{
    kValuesTable, // {v1, v2, ...}
    kNamedTable,  // {name1 = v1, ...}
    kUnpacked,    // v1, v2, ...
    kNamesTable,  // {name1, name2, ...}
    kNamesUnpacked,
    kTypesTable, // declared types
    kTypesUnpacked
};

int PushRow(lua_State* L, sqlite3_stmt* handle, RowShape shape)
{
    const int columns = sqlite3_column_count(handle);
    const bool unpacked = shape == kUnpacked || shape == kNamesUnpacked || shape == kTypesUnpacked;
    if (unpacked)
    {
        luaL_checkstack(L, columns, "too many columns");
    }
    else
    {
        lua_createtable(L, shape == kNamedTable ? 0 : columns, shape == kNamedTable ? columns : 0);
    }
    for (int i = 0; i < columns; ++i)
    {
        switch (shape)
        {
        case kValuesTable:
        case kUnpacked:
            PushColumn(L, handle, i);
            break;
        case kNamedTable:
            lua_pushstring(L, sqlite3_column_name(handle, i));
            PushColumn(L, handle, i);
            lua_rawset(L, -3);
            continue;
        case kNamesTable:
        case kNamesUnpacked:
            lua_pushstring(L, sqlite3_column_name(handle, i));
            break;
        case kTypesTable:
        case kTypesUnpacked:
        {
            const char* type = sqlite3_column_decltype(handle, i);
            lua_pushstring(L, type ? type : "");
            break;
        }
        }
        if (!unpacked)
        {
            lua_rawseti(L, -2, i + 1);
        }
    }
    return unpacked ? columns : 1;
}

template <RowShape shape> int StatementGetRow(lua_State* L)
{
    return PushRow(L, CheckStatement(L, 1)->fHandle, shape);
}

// The iterator of `for ... in stmt:nrows()` (and rows, urows): the statement
// is the loop's state. Statements made by db:nrows() for the loop alone are
// finalized when it ends; an unfinished loop leaves that to the collector.
template <RowShape shape> int IterateRows(lua_State* L)
{
    Statement* statement = static_cast<Statement*>(luaL_checkudata(L, 1, kStatementType));
    if (!statement->fHandle)
    {
        if (statement->fLoopEnded)
        {
            return 0; // stepping a finished loop again ends it again
        }
        return luaL_error(L, "attempt to use closed statement");
    }
    const int rc = Step(statement);
    if (rc == SQLITE_ROW)
    {
        return PushRow(L, statement->fHandle, shape);
    }
    if (rc == SQLITE_DONE)
    {
        if (statement->fFinalizeWhenDone)
        {
            statement->fLoopEnded = true;
            FinalizeStatement(statement);
        }
        else
        {
            Reset(statement);
        }
        return 0;
    }
    lua_pushstring(L, sqlite3_errmsg(sqlite3_db_handle(statement->fHandle)));
    if (statement->fFinalizeWhenDone)
    {
        FinalizeStatement(statement);
    }
    else
    {
        Reset(statement);
    }
    return lua_error(L);
}

template <RowShape shape> int StatementRows(lua_State* L)
{
    CheckStatement(L, 1);
    lua_pushcfunction(L, &IterateRows<shape>);
    lua_pushvalue(L, 1);
    return 2;
}

// ------------------------------------------------------------ databases

int DatabaseClose(lua_State* L)
{
    DatabaseBox* box = static_cast<DatabaseBox*>(luaL_checkudata(L, 1, kDatabaseType));
    if (!box->fDatabase || !box->fDatabase->fHandle)
    {
        return luaL_error(L, "attempt to use closed database");
    }
    if (box->fDatabase->fCallbackDepth > 0)
    {
        return luaL_error(L, "attempt to close a database while one of its functions runs");
    }
    lua_pushinteger(L, CloseDatabase(L, box->fDatabase));
    return 1;
}

int DatabaseIsOpen(lua_State* L)
{
    DatabaseBox* box = static_cast<DatabaseBox*>(luaL_checkudata(L, 1, kDatabaseType));
    lua_pushboolean(L, box->fDatabase && box->fDatabase->fHandle);
    return 1;
}

int DatabaseGC(lua_State* L)
{
    DatabaseBox* box = static_cast<DatabaseBox*>(luaL_checkudata(L, 1, kDatabaseType));
    if (box->fDatabase)
    {
        CloseDatabase(L, box->fDatabase);
        if (box->fDatabase->fHandle)
        {
            // Only a connection with unfinished work SQLite itself holds
            // (none, once our statements are finalized) refuses to close.
            // Its functions stay registered with it, so they are kept.
            sqlite3_close_v2(box->fDatabase->fHandle);
            box->fDatabase->fHandle = nullptr;
        }
        ReleaseDatabase(box->fDatabase);
        box->fDatabase = nullptr;
    }
    return 0;
}

int DatabaseToString(lua_State* L)
{
    DatabaseBox* box = static_cast<DatabaseBox*>(luaL_checkudata(L, 1, kDatabaseType));
    if (box->fDatabase && box->fDatabase->fHandle)
    {
        lua_pushfstring(L, "sqlite3 database (%p)", static_cast<void*>(box->fDatabase));
    }
    else
    {
        lua_pushfstring(L, "sqlite3 database (closed)");
    }
    return 1;
}

int DatabaseErrcode(lua_State* L)
{
    lua_pushinteger(L, sqlite3_errcode(CheckDatabase(L, 1)->fHandle));
    return 1;
}

int DatabaseErrmsg(lua_State* L)
{
    lua_pushstring(L, sqlite3_errmsg(CheckDatabase(L, 1)->fHandle));
    return 1;
}

int DatabaseChanges(lua_State* L)
{
    lua_pushinteger(L, sqlite3_changes(CheckDatabase(L, 1)->fHandle));
    return 1;
}

int DatabaseTotalChanges(lua_State* L)
{
    lua_pushinteger(L, sqlite3_total_changes(CheckDatabase(L, 1)->fHandle));
    return 1;
}

int DatabaseLastInsertRowid(lua_State* L)
{
    lua_pushnumber(
        L, static_cast<lua_Number>(sqlite3_last_insert_rowid(CheckDatabase(L, 1)->fHandle)));
    return 1;
}

int DatabaseInterrupt(lua_State* L)
{
    sqlite3_interrupt(CheckDatabase(L, 1)->fHandle);
    return 0;
}

int DatabaseBusyTimeout(lua_State* L)
{
    Database* database = CheckDatabase(L, 1);
    lua_pushinteger(L, sqlite3_busy_timeout(database->fHandle, Qel::LuaNumber::CheckInt(L, 2)));
    return 1;
}

int DatabaseGetAutocommit(lua_State* L)
{
    lua_pushboolean(L, sqlite3_get_autocommit(CheckDatabase(L, 1)->fHandle) != 0);
    return 1;
}

// ------------------------------------------------------------ SQL functions

// The argument of a Lua SQL function call: valid during that call only.
struct Context
{
    sqlite3_context* fContext;
    Function* fFunction;
    int* fAggregate; // the group's block (non-zero once it has run a step), or null
    bool fResultSet;
};

Context* CheckContext(lua_State* L, int index)
{
    Context* context = static_cast<Context*>(luaL_checkudata(L, index, kContextType));
    if (!context->fContext)
    {
        luaL_error(L, "attempt to use an expired function context");
    }
    return context;
}

void PushValue(lua_State* L, sqlite3_value* value)
{
    switch (sqlite3_value_type(value))
    {
    case SQLITE_INTEGER:
        lua_pushnumber(L, static_cast<lua_Number>(sqlite3_value_int64(value)));
        break;
    case SQLITE_FLOAT:
        lua_pushnumber(L, sqlite3_value_double(value));
        break;
    case SQLITE_TEXT:
    {
        const char* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        lua_pushlstring(L, text ? text : "", text ? sqlite3_value_bytes(value) : 0);
        break;
    }
    case SQLITE_BLOB:
    {
        const char* bytes = static_cast<const char*>(sqlite3_value_blob(value));
        lua_pushlstring(L, bytes ? bytes : "", bytes ? sqlite3_value_bytes(value) : 0);
        break;
    }
    default:
        lua_pushnil(L);
        break;
    }
}

// Sets the function's result from the Lua value at index; false for values
// SQL cannot hold.
bool SetResult(lua_State* L, sqlite3_context* context, int index)
{
    switch (lua_type(L, index))
    {
    case LUA_TNONE:
    case LUA_TNIL:
        sqlite3_result_null(context);
        return true;
    case LUA_TBOOLEAN:
        sqlite3_result_int(context, lua_toboolean(L, index) ? 1 : 0);
        return true;
    case LUA_TNUMBER:
    {
        const double value = lua_tonumber(L, index);
        if (std::floor(value) == value && value >= -9223372036854775808.0 &&
            value < 9223372036854775808.0)
        {
            sqlite3_result_int64(context, static_cast<sqlite3_int64>(value));
        }
        else
        {
            sqlite3_result_double(context, value);
        }
        return true;
    }
    case LUA_TSTRING:
    {
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        sqlite3_result_text64(context, text, length, SQLITE_TRANSIENT, SQLITE_UTF8);
        return true;
    }
    default:
        return false;
    }
}

int ContextResult(lua_State* L)
{
    Context* context = CheckContext(L, 1);
    if (!SetResult(L, context->fContext, 2))
    {
        RaiseUnsupported(L, 2, "result");
    }
    context->fResultSet = true;
    return 0;
}

int ContextResultNull(lua_State* L)
{
    Context* context = CheckContext(L, 1);
    sqlite3_result_null(context->fContext);
    context->fResultSet = true;
    return 0;
}

int ContextResultNumber(lua_State* L)
{
    Context* context = CheckContext(L, 1);
    sqlite3_result_double(context->fContext, luaL_checknumber(L, 2));
    context->fResultSet = true;
    return 0;
}

int ContextResultInt(lua_State* L)
{
    Context* context = CheckContext(L, 1);
    // NaN and the infinities raise; beyond the 64-bit range saturates.
    sqlite3_result_int64(context->fContext,
                         Qel::LuaNumber::ToInt64(Qel::LuaNumber::CheckFinite(L, 2)));
    context->fResultSet = true;
    return 0;
}

int ContextResultText(lua_State* L)
{
    Context* context = CheckContext(L, 1);
    size_t length = 0;
    const char* text = luaL_checklstring(L, 2, &length);
    sqlite3_result_text64(context->fContext, text, length, SQLITE_TRANSIENT, SQLITE_UTF8);
    context->fResultSet = true;
    return 0;
}

int ContextResultBlob(lua_State* L)
{
    Context* context = CheckContext(L, 1);
    size_t length = 0;
    const char* bytes = luaL_checklstring(L, 2, &length);
    sqlite3_result_blob64(context->fContext, bytes, length, SQLITE_TRANSIENT);
    context->fResultSet = true;
    return 0;
}

int ContextResultError(lua_State* L)
{
    Context* context = CheckContext(L, 1);
    size_t length = 0;
    const char* message = luaL_optlstring(L, 2, "", &length);
    sqlite3_result_error(context->fContext, message,
                         length > static_cast<size_t>(INT_MAX) ? -1 : static_cast<int>(length));
    context->fResultSet = true;
    return 0;
}

int ContextUserData(lua_State* L)
{
    Context* context = CheckContext(L, 1);
    lua_rawgeti(L, LUA_REGISTRYINDEX, context->fFunction->fUserData);
    return 1;
}

// Each group's data sits in the database's aggregate table under the address
// of the group's block. SQLite drops the blocks of groups cut short by a
// reset without a final call, so what they held goes at the latest with the
// database; a block reused at the same address starts afresh (its flag is 0).
void PushAggregateTable(lua_State* L, Context* context)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, context->fFunction->fDatabase->fAggregatesRef);
    lua_pushlightuserdata(L, context->fAggregate);
}

int ContextGetAggregateData(lua_State* L)
{
    Context* context = CheckContext(L, 1);
    if (!context->fAggregate || *context->fAggregate == 0)
    {
        return 0;
    }
    PushAggregateTable(L, context);
    lua_rawget(L, -2);
    return 1;
}

int ContextSetAggregateData(lua_State* L)
{
    Context* context = CheckContext(L, 1);
    if (!context->fAggregate)
    {
        return luaL_error(L, "set_aggregate_data outside an aggregate");
    }
    lua_settop(L, 2);
    PushAggregateTable(L, context);
    lua_pushvalue(L, 2);
    lua_rawset(L, -3);
    return 0;
}

int ContextToString(lua_State* L)
{
    luaL_checkudata(L, 1, kContextType);
    lua_pushfstring(L, "sqlite3 context (%p)", lua_touserdata(L, 1));
    return 1;
}

enum CallKind
{
    kScalarCall,
    kStepCall,
    kFinalCall
};

struct Call
{
    sqlite3_context* fContext;
    int fArgc;
    sqlite3_value** fArgv;
    CallKind fKind;
    Context* fBox;
};

// Runs under lua_cpcall on the database's thread.
int ProtectedCall(lua_State* L)
{
    Call* call = static_cast<Call*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    Function* function = static_cast<Function*>(sqlite3_user_data(call->fContext));
    luaL_checkstack(L, call->fArgc + 4, "too many arguments to an SQL function");
    lua_rawgeti(L, LUA_REGISTRYINDEX,
                call->fKind == kFinalCall ? function->fFinal : function->fStep);
    Context* box = static_cast<Context*>(lua_newuserdata(L, sizeof(Context)));
    box->fContext = call->fContext;
    box->fFunction = function;
    box->fAggregate = nullptr;
    box->fResultSet = false;
    luaL_getmetatable(L, kContextType);
    lua_setmetatable(L, -2);
    call->fBox = box;
    if (call->fKind != kScalarCall)
    {
        // SQLite zeroes the block when it first makes it for a group; a
        // final call for a group that saw no rows gets none.
        box->fAggregate = static_cast<int*>(
            sqlite3_aggregate_context(call->fContext, call->fKind == kStepCall ? sizeof(int) : 0));
        if (box->fAggregate && *box->fAggregate == 0)
        {
            PushAggregateTable(L, box);
            lua_pushnil(L);
            lua_rawset(L, -3);
            lua_pop(L, 1);
            *box->fAggregate = 1;
        }
    }
    for (int i = 0; i < call->fArgc; ++i)
    {
        PushValue(L, call->fArgv[i]);
    }
    lua_call(L, call->fArgc + 1, 1);
    // A returned value is the result unless the context was given one.
    if (call->fKind != kStepCall && !box->fResultSet && !lua_isnil(L, -1))
    {
        if (!SetResult(L, call->fContext, -1))
        {
            return luaL_error(L, "an SQL function returned a %s", luaL_typename(L, -1));
        }
    }
    return 0;
}

int ForgetAggregate(lua_State* L)
{
    Call* call = static_cast<Call*>(lua_touserdata(L, 1));
    void* block = sqlite3_aggregate_context(call->fContext, 0);
    Function* function = static_cast<Function*>(sqlite3_user_data(call->fContext));
    if (block)
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, function->fDatabase->fAggregatesRef);
        lua_pushlightuserdata(L, block);
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    return 0;
}

void RunFunction(sqlite3_context* context, int argc, sqlite3_value** argv, CallKind kind)
{
    Function* function = static_cast<Function*>(sqlite3_user_data(context));
    Database* database = function->fDatabase;
    lua_State* L = database->fThread;
    if (!L)
    {
        sqlite3_result_error(context, "function called after its database closed", -1);
        return;
    }
    Call call = {context, argc, argv, kind, nullptr};
    const int top = lua_gettop(L);
    ++database->fCallbackDepth;
    const int status = lua_cpcall(L, &ProtectedCall, &call);
    --database->fCallbackDepth;
    if (call.fBox)
    {
        call.fBox->fContext = nullptr;
    }
    if (status != 0)
    {
        // Only a string is read: converting anything else could raise.
        const char* message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
        sqlite3_result_error(context, message ? message : "error in an SQL function", -1);
    }
    lua_settop(L, top);
    if (kind == kFinalCall)
    {
        lua_cpcall(L, &ForgetAggregate, &call);
        lua_settop(L, top);
    }
}

void ScalarEntry(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    RunFunction(context, argc, argv, kScalarCall);
}

void StepEntry(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    RunFunction(context, argc, argv, kStepCall);
}

void FinalEntry(sqlite3_context* context)
{
    RunFunction(context, 0, nullptr, kFinalCall);
}

// db:create_function(name, nargs, func [, userdata]) and
// db:create_aggregate(name, nargs, step, final [, userdata]).
int CreateFunction(lua_State* L, bool aggregate)
{
    Database* database = CheckDatabase(L, 1);
    const char* name = luaL_checkstring(L, 2);
    const int nargs = Qel::LuaNumber::CheckInt(L, 3);
    luaL_checktype(L, 4, LUA_TFUNCTION);
    if (aggregate)
    {
        luaL_checktype(L, 5, LUA_TFUNCTION);
    }
    const int userDataIndex = aggregate ? 6 : 5;
    if (!database->fThread)
    {
        lua_State* thread = lua_newthread(L);
        database->fThreadRef = luaL_ref(L, LUA_REGISTRYINDEX);
        database->fThread = thread; // only once anchored
    }
    if (aggregate && database->fAggregatesRef == LUA_NOREF)
    {
        lua_newtable(L);
        database->fAggregatesRef = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    Function* function = new (std::nothrow)
        Function{database, LUA_NOREF, LUA_NOREF, LUA_NOREF, database->fFunctions};
    if (!function)
    {
        return luaL_error(L, "not enough memory");
    }
    // Linked first, so the references below are released with the database
    // even if making one of them fails.
    database->fFunctions = function;
    lua_pushvalue(L, 4);
    function->fStep = luaL_ref(L, LUA_REGISTRYINDEX);
    if (aggregate)
    {
        lua_pushvalue(L, 5);
        function->fFinal = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    lua_pushvalue(L, userDataIndex);
    function->fUserData = luaL_ref(L, LUA_REGISTRYINDEX);
    const int rc = sqlite3_create_function_v2(
        database->fHandle, name, nargs, SQLITE_UTF8, function, aggregate ? nullptr : &ScalarEntry,
        aggregate ? &StepEntry : nullptr, aggregate ? &FinalEntry : nullptr, nullptr);
    lua_pushboolean(L, rc == SQLITE_OK);
    return 1;
}

int DatabaseCreateFunction(lua_State* L)
{
    return CreateFunction(L, false);
}

int DatabaseCreateAggregate(lua_State* L)
{
    return CreateFunction(L, true);
}

int DatabasePrepare(lua_State* L)
{
    Database* database = CheckDatabase(L, 1);
    Statement* statement = nullptr;
    const int rc = PrepareStatement(L, database, 2, &statement);
    if (rc != SQLITE_OK)
    {
        lua_pushnil(L);
        lua_pushinteger(L, rc);
        lua_pushstring(L, rc == SQLITE_MISUSE ? "no SQL statement to prepare"
                                              : sqlite3_errmsg(database->fHandle));
        return 3;
    }
    return 1;
}

template <RowShape shape> int DatabaseRows(lua_State* L)
{
    Database* database = CheckDatabase(L, 1);
    Statement* statement = nullptr;
    const int rc = PrepareStatement(L, database, 2, &statement);
    if (rc != SQLITE_OK)
    {
        return luaL_error(L, "%s",
                          rc == SQLITE_MISUSE ? "no SQL statement to run"
                                              : sqlite3_errmsg(database->fHandle));
    }
    statement->fFinalizeWhenDone = true;
    lua_pushcfunction(L, &IterateRows<shape>);
    lua_insert(L, -2);
    return 2;
}

// db:exec(sql [, callback [, data]]): runs every statement of sql. The
// callback, called for each row as callback(data, columns, values, names),
// stops the run by returning a non-zero number (the result is then ABORT).
int DatabaseExec(lua_State* L)
{
    Database* database = CheckDatabase(L, 1);
    size_t length = 0;
    const char* sql = luaL_checklstring(L, 2, &length);
    const bool hasCallback = !lua_isnoneornil(L, 3);
    if (hasCallback)
    {
        luaL_checktype(L, 3, LUA_TFUNCTION);
    }
    if (length > static_cast<size_t>(INT_MAX))
    {
        lua_pushinteger(L, SQLITE_TOOBIG);
        return 1;
    }
    lua_settop(L, 4);
    const char* end = sql + length;
    while (sql < end)
    {
        // Held by a statement userdata so a callback's error or the
        // collector finalizes it like any other statement.
        Statement* statement = NewStatement(L, database, 1);
        sqlite3_stmt* handle = nullptr;
        const char* tail = nullptr;
        int rc =
            sqlite3_prepare_v2(database->fHandle, sql, static_cast<int>(end - sql), &handle, &tail);
        if (rc != SQLITE_OK)
        {
            sqlite3_finalize(handle);
            lua_pushinteger(L, rc);
            return 1;
        }
        // SQLite reads the text up to a NUL and goes no further: what
        // follows one is not run (as with sqlite3_exec), and a tail that did
        // not move ("\0") would make statements here without end.
        sql = tail && tail > sql ? tail : end;
        if (!handle)
        {
            lua_pop(L, 1);
            continue; // whitespace or a comment
        }
        AttachHandle(statement, handle);
        const int statementIndex = lua_gettop(L);
        while ((rc = Step(statement)) == SQLITE_ROW)
        {
            if (!hasCallback)
            {
                continue;
            }
            const int columns = sqlite3_column_count(handle);
            lua_pushvalue(L, 3);
            lua_pushvalue(L, 4);
            lua_pushinteger(L, columns);
            PushRow(L, handle, kValuesTable);
            PushRow(L, handle, kNamesTable);
            if (lua_pcall(L, 4, 1, 0) != 0)
            {
                FinalizeStatement(statement);
                return lua_error(L);
            }
            const bool abort = lua_isnumber(L, -1) && lua_tonumber(L, -1) != 0;
            lua_pop(L, 1);
            if (!database->fHandle)
            {
                // The callback closed the database (and so this statement).
                return luaL_error(L, "attempt to use closed database");
            }
            if (abort)
            {
                rc = SQLITE_ABORT;
                break;
            }
        }
        // A failing step leaves its code and message on the connection for
        // db:errcode() and db:errmsg(); finalizing keeps them.
        FinalizeStatement(statement);
        lua_settop(L, statementIndex - 1);
        if (rc != SQLITE_DONE)
        {
            lua_pushinteger(L, rc);
            return 1;
        }
    }
    lua_pushinteger(L, SQLITE_OK);
    return 1;
}

// ------------------------------------------------------------ module

int Open(lua_State* L, const char* path, int flags)
{
    // The userdata exists before the connection, so a Lua memory error
    // raised while making it cannot leak an open file.
    DatabaseBox* box = static_cast<DatabaseBox*>(lua_newuserdata(L, sizeof(DatabaseBox)));
    box->fDatabase = nullptr;
    luaL_getmetatable(L, kDatabaseType);
    lua_setmetatable(L, -2);
    luaL_checkstack(L, 4, "too many arguments");
    Database* database =
        new (std::nothrow) Database{nullptr, nullptr, 1, nullptr, nullptr, LUA_NOREF, LUA_NOREF, 0};
    if (!database)
    {
        return luaL_error(L, "not enough memory");
    }
    box->fDatabase = database;
    const int rc = sqlite3_open_v2(path, &database->fHandle, flags, nullptr);
    if (rc != SQLITE_OK)
    {
        lua_pushnil(L);
        lua_pushinteger(L, rc);
        lua_pushstring(L,
                       database->fHandle ? sqlite3_errmsg(database->fHandle) : sqlite3_errstr(rc));
        sqlite3_close(database->fHandle);
        database->fHandle = nullptr;
        return 3;
    }
    return 1;
}

int ModuleOpen(lua_State* L)
{
    size_t length = 0;
    const char* path = luaL_checklstring(L, 1, &length);
    if (std::strlen(path) != length)
    {
        return PushOpenFailure(L, SQLITE_CANTOPEN, "file name contains a zero byte");
    }
    const int flags = Qel::LuaNumber::OptInt(L, 2, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // SQLite may be built to read any name starting with "file:" as a URI,
    // whose query can change what is opened (mode=memory, vfs=...). A name
    // is a path unless the script asks for URIs; "./" keeps it the same file.
    if (!(flags & SQLITE_OPEN_URI) && std::strncmp(path, "file:", 5) == 0)
    {
        lua_pushfstring(L, "./%s", path);
        path = lua_tostring(L, -1);
    }
    return Open(L, path, flags);
}

int ModuleOpenMemory(lua_State* L)
{
    return Open(L, ":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY);
}

int ModuleVersion(lua_State* L)
{
    lua_pushstring(L, sqlite3_libversion());
    return 1;
}

int ModuleComplete(lua_State* L)
{
    lua_pushboolean(L, sqlite3_complete(luaL_checkstring(L, 1)) != 0);
    return 1;
}

const luaL_Reg kDatabaseMethods[] = {
    {"close", &DatabaseClose},
    {"isopen", &DatabaseIsOpen},
    {"exec", &DatabaseExec},
    {"execute", &DatabaseExec},
    {"prepare", &DatabasePrepare},
    {"nrows", &DatabaseRows<kNamedTable>},
    {"rows", &DatabaseRows<kValuesTable>},
    {"urows", &DatabaseRows<kUnpacked>},
    {"errcode", &DatabaseErrcode},
    {"error_code", &DatabaseErrcode},
    {"errmsg", &DatabaseErrmsg},
    {"error_message", &DatabaseErrmsg},
    {"changes", &DatabaseChanges},
    {"total_changes", &DatabaseTotalChanges},
    {"last_insert_rowid", &DatabaseLastInsertRowid},
    {"interrupt", &DatabaseInterrupt},
    {"busy_timeout", &DatabaseBusyTimeout},
    {"get_autocommit", &DatabaseGetAutocommit},
    {"create_function", &DatabaseCreateFunction},
    {"create_aggregate", &DatabaseCreateAggregate},
    {"__gc", &DatabaseGC},
    {"__tostring", &DatabaseToString},
    {nullptr, nullptr},
};

const luaL_Reg kStatementMethods[] = {
    {"step", &StatementStep},
    {"reset", &StatementReset},
    {"finalize", &StatementFinalize},
    {"isopen", &StatementIsOpen},
    {"bind", &StatementBind},
    {"bind_blob", &StatementBindBlob},
    {"bind_values", &StatementBindValues},
    {"bind_names", &StatementBindNames},
    {"bind_parameter_count", &StatementBindParameterCount},
    {"bind_parameter_name", &StatementBindParameterName},
    {"clear_bindings", &StatementClearBindings},
    {"columns", &StatementColumns},
    {"get_value", &StatementGetValue},
    {"get_name", &StatementGetName},
    {"get_type", &StatementGetType},
    {"get_values", &StatementGetRow<kValuesTable>},
    {"get_named_values", &StatementGetRow<kNamedTable>},
    {"get_uvalues", &StatementGetRow<kUnpacked>},
    {"get_names", &StatementGetRow<kNamesTable>},
    {"get_unames", &StatementGetRow<kNamesUnpacked>},
    {"get_types", &StatementGetRow<kTypesTable>},
    {"get_utypes", &StatementGetRow<kTypesUnpacked>},
    {"nrows", &StatementRows<kNamedTable>},
    {"rows", &StatementRows<kValuesTable>},
    {"urows", &StatementRows<kUnpacked>},
    {"__gc", &StatementGC},
    {"__tostring", &StatementToString},
    {nullptr, nullptr},
};

const luaL_Reg kContextMethods[] = {
    {"result", &ContextResult},
    {"result_null", &ContextResultNull},
    {"result_number", &ContextResultNumber},
    {"result_double", &ContextResultNumber},
    {"result_int", &ContextResultInt},
    {"result_text", &ContextResultText},
    {"result_blob", &ContextResultBlob},
    {"result_error", &ContextResultError},
    {"user_data", &ContextUserData},
    {"get_aggregate_data", &ContextGetAggregateData},
    {"set_aggregate_data", &ContextSetAggregateData},
    {"__tostring", &ContextToString},
    {nullptr, nullptr},
};

const luaL_Reg kModuleFunctions[] = {
    {"open", &ModuleOpen},       {"open_memory", &ModuleOpenMemory},
    {"version", &ModuleVersion}, {"complete", &ModuleComplete},
    {nullptr, nullptr},
};

const struct
{
    const char* name;
    int value;
} kSqliteConstants[] = {
    {"OK", SQLITE_OK},
    {"ERROR", SQLITE_ERROR},
    {"INTERNAL", SQLITE_INTERNAL},
    {"PERM", SQLITE_PERM},
    {"ABORT", SQLITE_ABORT},
    {"BUSY", SQLITE_BUSY},
    {"LOCKED", SQLITE_LOCKED},
    {"NOMEM", SQLITE_NOMEM},
    {"READONLY", SQLITE_READONLY},
    {"INTERRUPT", SQLITE_INTERRUPT},
    {"IOERR", SQLITE_IOERR},
    {"CORRUPT", SQLITE_CORRUPT},
    {"NOTFOUND", SQLITE_NOTFOUND},
    {"FULL", SQLITE_FULL},
    {"CANTOPEN", SQLITE_CANTOPEN},
    {"PROTOCOL", SQLITE_PROTOCOL},
    {"EMPTY", SQLITE_EMPTY},
    {"SCHEMA", SQLITE_SCHEMA},
    {"TOOBIG", SQLITE_TOOBIG},
    {"CONSTRAINT", SQLITE_CONSTRAINT},
    {"MISMATCH", SQLITE_MISMATCH},
    {"MISUSE", SQLITE_MISUSE},
    {"NOLFS", SQLITE_NOLFS},
    {"AUTH", SQLITE_AUTH},
    {"FORMAT", SQLITE_FORMAT},
    {"RANGE", SQLITE_RANGE},
    {"NOTADB", SQLITE_NOTADB},
    {"ROW", SQLITE_ROW},
    {"DONE", SQLITE_DONE},
    {"OPEN_READONLY", SQLITE_OPEN_READONLY},
    {"OPEN_READWRITE", SQLITE_OPEN_READWRITE},
    {"OPEN_CREATE", SQLITE_OPEN_CREATE},
    {"OPEN_URI", SQLITE_OPEN_URI},
    {"OPEN_MEMORY", SQLITE_OPEN_MEMORY},
    {"OPEN_NOMUTEX", SQLITE_OPEN_NOMUTEX},
    {"OPEN_FULLMUTEX", SQLITE_OPEN_FULLMUTEX},
    {"OPEN_SHAREDCACHE", SQLITE_OPEN_SHAREDCACHE},
    {"OPEN_PRIVATECACHE", SQLITE_OPEN_PRIVATECACHE},
};

void NewType(lua_State* L, const char* name, const luaL_Reg methods[])
{
    luaL_newmetatable(L, name);
    Qel::Lua::Register(L, nullptr, methods);
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    Qel::Lua::SealMetatable(L, -1);
    lua_pop(L, 1);
}

} // namespace

extern "C" int luaopen_lsqlite3(lua_State* L)
{
    NewType(L, kDatabaseType, kDatabaseMethods);
    NewType(L, kStatementType, kStatementMethods);
    NewType(L, kContextType, kContextMethods);
    Qel::Lua::Register(L, "sqlite3", kModuleFunctions);
    for (const auto& constant : kSqliteConstants)
    {
        lua_pushinteger(L, constant.value);
        lua_setfield(L, -2, constant.name);
    }
    return 1;
}
