// A desktop session manager of the smallest kind (XSMP, over ICE), for the trials that log out
// under the player: it takes clients, and on SIGUSR1 ends the session as a desktop's logout does
// (by default a global save with shutdown, interaction allowed; SAVE is global, local or both,
// INTERACT any, errors or none), then tells each client that answered to go.
//
//   sessionmanager [SAVE [INTERACT [fast]]]
//                    prints "SESSION_MANAGER=<address>" and then one line per event:
//                    "registered", "interact", "saved <1|0>", "cancelled", "closed"
//
// Clients are let in without ICE authentication (host-based): it listens on a local socket only.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

// Written by the signal handler and read by the main loop, hence the volatile sig_atomic_t.
// Nothing sets it back to 0.
volatile std::sig_atomic_t logoutAsked = 0;
// Holds registered clients only. One that has connected but not yet registered is not here, so a
// logout does not ask it to save.
std::vector<SmsConn> clients;
std::vector<IceConn> connections;

// Flushed line by line: stdout into a pipe is block-buffered, and whoever waits for an event would
// otherwise not see it in time.
void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// The previous id is the callback's to free, and null for a client without one. It is not looked
// up: every client gets a fresh id.
Status registerClient(SmsConn conn, SmPointer, char* previousId) {
    std::free(previousId);
    char* id = SmsGenerateClientID(conn);
    if (!id)
        return 0;
    SmsRegisterClientReply(conn, id);
    std::free(id);
    clients.push_back(conn);
    say("registered");
    return 1;
}

void interactRequest(SmsConn conn, SmPointer, int) {
    say("interact");
    SmsInteract(conn);
}

// Only reported: loggingOut in main stays set, and nothing is sent back to the client.
void interactDone(SmsConn, SmPointer, Bool cancelShutdown) {
    if (cancelShutdown)
        say("cancelled");
}

// A client's own wish for a save is ignored, since saves start from the signal alone. The callback
// still has to exist, because newClient hands it to SMlib.
void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}

void saveYourselfPhase2Request(SmsConn conn, SmPointer) {
    SmsSaveYourselfPhase2(conn);
}

// A failed save is reported but changes nothing: the client is told to go either way, and its
// closing then arrives in closeConnection.
void saveYourselfDone(SmsConn conn, SmPointer, Bool success) {
    say(success ? "saved 1" : "saved 0");
    SmsDie(conn);
}

void closeConnection(SmsConn conn, SmPointer, int count, char** reasons) {
    SmFreeReasons(count, reasons);
    for (auto it = clients.begin(); it != clients.end(); ++it) {
        if (*it == conn) {
            clients.erase(it);
            break;
        }
    }
    // Fetched before SmsCleanUp, which frees conn. With shutdown negotiation off,
    // IceCloseConnection closes without asking the peer first, and watchConnection then drops the
    // entry from connections.
    IceConn ice = SmsGetIceConnection(conn);
    SmsCleanUp(conn);
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    say("closed");
}

// The array and every property in it belong to this callback. Nothing is stored, which is why
// getProperties answers with none.
void setProperties(SmsConn, SmPointer, int count, SmProp** props) {
    for (int i = 0; i < count; ++i)
        SmFreeProperty(props[i]);
    std::free(props);
}

void deleteProperties(SmsConn, SmPointer, int count, char** names) {
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}

void getProperties(SmsConn conn, SmPointer) {
    SmsReturnProperties(conn, 0, nullptr);
}

Status newClient(SmsConn, SmPointer, unsigned long* mask, SmsCallbacks* callbacks, char**) {
    *mask = 0;
    callbacks->register_client.callback = registerClient;
    callbacks->interact_request.callback = interactRequest;
    callbacks->interact_done.callback = interactDone;
    callbacks->save_yourself_request.callback = saveYourselfRequest;
    callbacks->save_yourself_phase2_request.callback = saveYourselfPhase2Request;
    callbacks->save_yourself_done.callback = saveYourselfDone;
    callbacks->close_connection.callback = closeConnection;
    callbacks->set_properties.callback = setProperties;
    callbacks->delete_properties.callback = deleteProperties;
    callbacks->get_properties.callback = getProperties;
    return 1;
}

Bool anyHost(char*) {
    return True;
}

// ICElib calls this when a connection opens and again when it closes, so the main loop never edits
// the list itself.
void watchConnection(IceConn conn, IcePointer, Bool opening, IcePointer*) {
    if (opening) {
        connections.push_back(conn);
        return;
    }
    for (auto it = connections.begin(); it != connections.end(); ++it) {
        if (*it == conn) {
            connections.erase(it);
            break;
        }
    }
}

// Sets the flag and no more: stdio and ICE calls must not be made from a signal handler.
extern "C" void onLogout(int) {
    logoutAsked = 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view save = argc > 1 ? argv[1] : "global";
    const std::string_view interact = argc > 2 ? argv[2] : "any";
    // An unknown word falls back to the default. "local none fast" gives SmSaveLocal,
    // SmInteractStyleNone and fast set; "fast" counts only as the third argument.
    const int saveType = save == "local" ? SmSaveLocal : save == "both" ? SmSaveBoth : SmSaveGlobal;
    const int interactStyle = interact == "none"     ? SmInteractStyleNone
                              : interact == "errors" ? SmInteractStyleErrors
                                                     : SmInteractStyleAny;
    const Bool fast = argc > 3 && std::string_view(argv[3]) == "fast";
    char error[256] = {};
    if (!SmsInitialize("ortavina-trial", "1.0", newClient, nullptr, anyHost, sizeof error, error)) {
        std::fprintf(stderr, "sessionmanager: %s\n", error);
        return 1;
    }
    int count = 0;
    IceListenObj* listeners = nullptr;
    if (!IceListenForConnections(&count, &listeners, sizeof error, error) || count == 0) {
        std::fprintf(stderr, "sessionmanager: %s\n", error);
        return 1;
    }
    // The local socket only: the trial's clients are on this machine.
    std::vector<IceListenObj> local;
    for (int i = 0; i < count; ++i) {
        IceSetHostBasedAuthProc(listeners[i], anyHost);
        char* id = IceGetListenConnectionString(listeners[i]);
        // With position 0, rfind can match only at the start, so this is a prefix test:
        // "local/host:/path" is kept, "tcp/host:4000" is not.
        if (id && std::string_view(id).rfind("local/", 0) == 0)
            local.push_back(listeners[i]);
        std::free(id);
    }
    if (local.empty()) {
        std::fprintf(stderr, "sessionmanager: no local socket\n");
        return 1;
    }
    char* address = IceComposeNetworkIdList(static_cast<int>(local.size()), local.data());
    std::printf("SESSION_MANAGER=%s\n", address);
    std::fflush(stdout);
    std::free(address);
    // Registered before the first accept, so that no connection is missed.
    IceAddConnectionWatch(watchConnection, nullptr);
    std::signal(SIGUSR1, onLogout);

    bool loggingOut = false;
    for (;;) {
        // loggingOut makes the logout happen once: a second SIGUSR1 changes nothing, and clients
        // registering later are not asked to save.
        if (logoutAsked && !loggingOut) {
            loggingOut = true;
            for (SmsConn client : clients)
                SmsSaveYourself(client, saveType, True, interactStyle, fast);
            say(clients.empty() ? "no clients" : "logging out");
        }
        // Listeners come first, then connections, and the loops below rely on that order: with one
        // listener, open[2] is at fds[3].
        std::vector<pollfd> fds;
        for (IceListenObj listener : local)
            fds.push_back({IceGetListenConnectionNumber(listener), POLLIN, 0});
        // Those polled: a connection accepted below joins the list, and is polled next time.
        const std::vector<IceConn> open = connections;
        for (IceConn conn : open)
            fds.push_back({IceConnectionNumber(conn), POLLIN, 0});
        // A signal during the wait makes poll return -1, and the flag is looked at straight away.
        // One that lands just before the wait is noticed within 100 ms.
        if (::poll(fds.data(), fds.size(), 100) <= 0)
            continue;
        for (std::size_t i = 0; i < local.size(); ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            IceAcceptStatus status;
            IceConn conn = IceAcceptConnection(local[i], &status);
            if (!conn)
                continue;
            // The connection's set-up runs to its end before it joins the others.
            IceConnectStatus state;
            while ((state = IceConnectionStatus(conn)) == IceConnectPending) {
                if (IceProcessMessages(conn, nullptr, nullptr) == IceProcessMessagesIOError)
                    break;
            }
            if (IceConnectionStatus(conn) != IceConnectAccepted)
                IceCloseConnection(conn);
        }
        // Walks the copy, because processing a message can close a connection and shorten
        // connections, which would shift the indexes away from fds.
        for (std::size_t i = 0; i < open.size(); ++i) {
            // POLLHUP and POLLERR are reported without being requested. Reading then yields the
            // I/O error that reveals a client that died.
            if (!(fds[local.size() + i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            if (IceProcessMessages(open[i], nullptr, nullptr) == IceProcessMessagesIOError) {
                say("gone");
                IceSetShutdownNegotiation(open[i], False);
                IceCloseConnection(open[i]);
            }
        }
    }
}
