/*
 * Keeps a list of shared references to running connections, so that they stay alive until they end
 * or are all cancelled.
 */
#include "PosixNetworkRequest.hpp"

namespace Korvel
{

void ConnectionManager::onStartConnection(const std::shared_ptr<KorvelURLConnection>& connection)
{
    if (!connection->fInManager)
    {
        connection->fManagerEntry = fConnectionList.insert(fConnectionList.end(), connection);
        connection->fInManager = true;
    }
}

void ConnectionManager::onEndConnection(KorvelURLConnection* connection)
{
    if (connection->fInManager)
    {
        connection->fInManager = false;
        fConnectionList.erase(connection->fManagerEntry); // may free the connection
    }
}

void ConnectionManager::cancelAllConnections()
{
    while (!fConnectionList.empty())
    {
        const std::shared_ptr<KorvelURLConnection> connection = fConnectionList.back();
        connection->invalidate();
        connection->cancel(); // ends it, which takes it off the list
        // Needed when cancel returned early because the connection had already ended: the entry
        // must still go, or the loop would not finish.
        onEndConnection(connection.get());
    }
}

} // namespace Korvel
