// Accepting a connection when no memory is left for the peer's address: the
// MemoryError reaches the caller and the new connection's descriptor is
// closed, not left in the socket table without an owner.
#include <gtest/gtest.h>

#include <string.h>
#include <zephyr/net/socket.h>

#include "ks_test_env.h"
#include "py/gc.h"
#include "shared-bindings/socketpool/Socket.h"

namespace {

using AcceptTest = KsTestEnvOf<256 * 1024>;

net_sockaddr_in loopback_port(uint16_t port) {
    net_sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = NET_AF_INET;
    a.sin_port = net_htons(port);
    a.sin_addr.s4_addr[0] = 127;
    a.sin_addr.s4_addr[3] = 1;
    return a;
}

TEST_F(AcceptTest, NoMemoryForThePeerClosesTheNewConnection) {
    // Later counts are relative to this, so sockets that were already open do not matter.
    int base = vx_net_open_sockets();
    socketpool_socket_obj_t *listener = common_hal_socketpool_socket(nullptr, 2, 1, 0);
    // Port 0 lets the stack pick a free port, which zsock_getsockname reads back below.
    ASSERT_EQ(common_hal_socketpool_socket_bind(listener, "", 0, 0), 0);
    ASSERT_TRUE(common_hal_socketpool_socket_listen(listener, 4));
    net_sockaddr_in bound;
    net_socklen_t len = sizeof bound;
    ASSERT_EQ(zsock_getsockname(listener->num, reinterpret_cast<net_sockaddr *>(&bound), &len), 0);
    listener->timeout_ms = 2000;
    socketpool_socket_obj_t record;
    for (socketpool_socket_obj_t *into : {static_cast<socketpool_socket_obj_t *>(nullptr), &record}) {
        memset(&record, 0, sizeof record);
        // Reset in each round, so the check after the accept shows that no descriptor was left in
        // the record.
        record.num = -1;
        int c = zsock_socket(NET_AF_INET, NET_SOCK_STREAM, 0);
        net_sockaddr_in to = loopback_port(net_ntohs(bound.sin_port));
        ASSERT_EQ(zsock_connect(c, reinterpret_cast<net_sockaddr *>(&to), sizeof to), 0);
        ks_obj_t peer = KS_OBJ_NULL;
        bool raised = false;
        nlr_buf_t nlr;
        // A locked heap refuses allocations, which provokes the MemoryError. The client connects
        // before this, so a connection is already waiting to be accepted.
        gc_lock();
        if (nlr_push(&nlr) == 0) {
            socketpool_socket_accept(listener, &peer, into);
            // Needed only when nothing was raised; a raise has already unlinked nlr by the time
            // the else branch runs.
            nlr_pop();
        } else {
            raised = ks_obj_is_subclass_fast(KS_OBJ_FROM_PTR(ks_obj_get_type(KS_OBJ_FROM_PTR(nlr.ret_val))),
                KS_OBJ_FROM_PTR(&ks_type_MemoryError));
        }
        gc_unlock();
        EXPECT_TRUE(raised);
        EXPECT_EQ(record.num, -1);
        // The listener and the client's end remain.
        EXPECT_EQ(vx_net_open_sockets(), base + 2);
        zsock_close(c);
    }
    zsock_close(listener->num);
    listener->num = -1;
    EXPECT_EQ(vx_net_open_sockets(), base);
}

}  // namespace
