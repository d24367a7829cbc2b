// The zsock_* layer over host sockets: board numbering of families, options and
// errno values, the fixed socket table, loopback-only traffic, hosts-file names,
// polling and non-blocking calls.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <errno.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <string.h>
#include <zephyr/net/socket.h>

#include <vector>

namespace {

// Runs the zsock_* calls against real host sockets on the loopback and checks results, errno and
// addresses in the board's own numbering. The helpers build a 127.0.0.x address, cast it to the
// generic type and read back the port the host chose for a bind to port 0, which lets the TCP
// tests do without fixed ports. Calls on sockets fail with -1 and errno, while name lookups return
// their error code. The socket table and the count of address results are shared by the whole
// process, so tests compare with a starting count and close what they open.
net_sockaddr_in loopback(uint16_t port, uint8_t last = 1) {
    net_sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = NET_AF_INET;
    a.sin_port = net_htons(port);
    a.sin_addr.s4_addr[0] = 127;
    a.sin_addr.s4_addr[3] = last;
    return a;
}

net_sockaddr *sa(net_sockaddr_in *a) { return reinterpret_cast<net_sockaddr *>(a); }

// Useful only after a bind: port 0 lets the host pick, and this reads the choice. The result is in
// host byte order, as loopback() expects.
uint16_t bound_port(int fd) {
    net_sockaddr_in a;
    net_socklen_t len = sizeof a;
    EXPECT_EQ(zsock_getsockname(fd, reinterpret_cast<net_sockaddr *>(&a), &len), 0);
    return net_ntohs(a.sin_port);
}

TEST(VxSockets, TcpConnectAcceptAndData) {
    int base = vx_net_open_sockets();
    int l = zsock_socket(NET_AF_INET, NET_SOCK_STREAM, 0);
    ASSERT_GE(l, 0);
    net_sockaddr_in any;
    // All zeroes means any address and port 0.
    memset(&any, 0, sizeof any);
    any.sin_family = NET_AF_INET;
    ASSERT_EQ(zsock_bind(l, sa(&any), sizeof any), 0);
    ASSERT_EQ(zsock_listen(l, 2), 0);
    uint16_t port = bound_port(l);
    int c = zsock_socket(NET_AF_INET, NET_SOCK_STREAM, 0);
    ASSERT_EQ(zsock_fcntl(c, ZVFS_F_SETFL, ZVFS_O_NONBLOCK), 0);
    EXPECT_EQ(zsock_fcntl(c, ZVFS_F_GETFL, 0), ZVFS_O_NONBLOCK);
    net_sockaddr_in to = loopback(port);
    int rc = zsock_connect(c, sa(&to), sizeof to);
    // A non-blocking connect may finish at once or still be under way; both are accepted, and the
    // poll below waits for the outcome.
    EXPECT_TRUE(rc == 0 || errno == ZSOCK_EINPROGRESS);
    zvfs_pollfd p = {c, ZVFS_POLLOUT, 0};
    EXPECT_EQ(zvfs_poll(&p, 1, 2000), 1);
    // Becoming writable only means that the attempt has ended. SO_ERROR tells how, and starting
    // from -1 makes sure the 0 was really stored.
    int err = -1;
    net_socklen_t len = sizeof err;
    EXPECT_EQ(zsock_getsockopt(c, ZSOCK_SOL_SOCKET, ZSOCK_SO_ERROR, &err, &len), 0);
    EXPECT_EQ(err, 0);
    net_sockaddr_in peer;
    net_socklen_t plen = sizeof peer;
    int a = zsock_accept(l, reinterpret_cast<net_sockaddr *>(&peer), &plen);
    ASSERT_GE(a, 0);
    EXPECT_EQ(peer.sin_family, NET_AF_INET);
    EXPECT_EQ(peer.sin_addr.s4_addr[0], 127);
    char buf[8];
    // Nothing has been sent yet, so the call must fail at once with EAGAIN instead of blocking.
    EXPECT_EQ(zsock_recv(c, buf, sizeof buf, ZSOCK_MSG_DONTWAIT), -1);
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_EQ(zsock_send(a, "ping", 4, 0), 4);
    p = {c, ZVFS_POLLIN, 0};
    EXPECT_EQ(zvfs_poll(&p, 1, 2000), 1);
    EXPECT_EQ(zsock_recv(c, buf, sizeof buf, 0), 4);
    EXPECT_EQ(memcmp(buf, "ping", 4), 0);
    // The listener, the client and the accepted connection each hold one table entry.
    EXPECT_EQ(vx_net_open_sockets(), base + 3);
    for (int fd : {a, c, l}) EXPECT_EQ(zsock_close(fd), 0);
    // A second close of the same descriptor must fail and must not lower the open count again.
    EXPECT_EQ(zsock_close(l), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(vx_net_open_sockets(), base);
}

TEST(VxSockets, ErrnoValuesAreTheBoards) {
    int l = zsock_socket(NET_AF_INET, NET_SOCK_STREAM, 0);
    net_sockaddr_in any = loopback(0);
    ASSERT_EQ(zsock_bind(l, sa(&any), sizeof any), 0);
    uint16_t port = bound_port(l);
    // Binding and closing yields a port number that was free a moment ago, so the connect below is
    // refused.
    zsock_close(l);  // nothing listens there now
    int c = zsock_socket(NET_AF_INET, NET_SOCK_STREAM, 0);
    zsock_fcntl(c, ZVFS_F_SETFL, ZVFS_O_NONBLOCK);
    net_sockaddr_in to = loopback(port);
    ASSERT_EQ(zsock_connect(c, sa(&to), sizeof to), -1);
    // The refusal does not come from connect itself: the call reports that it is in progress, and
    // the error is collected through SO_ERROR once the poll returns.
    EXPECT_EQ(errno, ZSOCK_EINPROGRESS);
    zvfs_pollfd p = {c, ZVFS_POLLOUT, 0};
    EXPECT_EQ(zvfs_poll(&p, 1, 2000), 1);
    int err = 0;
    net_socklen_t len = sizeof err;
    EXPECT_EQ(zsock_getsockopt(c, ZSOCK_SOL_SOCKET, ZSOCK_SO_ERROR, &err, &len), 0);
    EXPECT_EQ(err, ZSOCK_ECONNREFUSED);
    EXPECT_EQ(zsock_send(c, "x", 1, 0), -1);
    EXPECT_TRUE(errno == ZSOCK_ENOTCONN || errno == ZSOCK_ECONNREFUSED || errno == EPIPE) << errno;
    zsock_close(c);
    EXPECT_EQ(zsock_socket(7, NET_SOCK_STREAM, 0), -1);
    EXPECT_EQ(errno, ZSOCK_EAFNOSUPPORT);
    // A descriptor beyond the end of the table is answered with EBADF.
    EXPECT_EQ(zsock_send(ZSOCK_MAX_SOCKETS + 3, "x", 1, 0), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(VxSockets, OnlyTheLoopbackIsReachable) {
    int u = zsock_socket(NET_AF_INET, NET_SOCK_DGRAM, 0);
    net_sockaddr_in away = loopback(9);
    away.sin_addr.s4_addr[0] = 10;
    EXPECT_EQ(zsock_sendto(u, "x", 1, 0, sa(&away), sizeof away), -1);
    EXPECT_EQ(errno, ZSOCK_ENETUNREACH);
    EXPECT_EQ(zsock_connect(u, sa(&away), sizeof away), -1);
    EXPECT_EQ(errno, ZSOCK_ENETUNREACH);
    net_sockaddr_in here = loopback(9, 7);
    EXPECT_EQ(zsock_connect(u, sa(&here), sizeof here), 0);
    zsock_close(u);
}

TEST(VxSockets, TableIsFixedAndReusable) {
    int base = vx_net_open_sockets();
    std::vector<int> fds;
    // Opens sockets until the table is full. Descriptors stay below ZSOCK_MAX_SOCKETS, and those
    // opened here plus those open before must add up to exactly that size.
    for (;;) {
        int fd = zsock_socket(NET_AF_INET, NET_SOCK_DGRAM, 0);
        if (fd < 0) {
            EXPECT_EQ(errno, ENFILE);
            break;
        }
        EXPECT_LT(fd, ZSOCK_MAX_SOCKETS);
        fds.push_back(fd);
    }
    EXPECT_EQ((int)fds.size() + base, ZSOCK_MAX_SOCKETS);
    for (int fd : fds) zsock_close(fd);
    EXPECT_EQ(vx_net_open_sockets(), base);
    // Entries released by the closes can be used again.
    int fd = zsock_socket(NET_AF_INET, NET_SOCK_DGRAM, 0);
    EXPECT_GE(fd, 0);
    zsock_close(fd);
}

TEST(VxSockets, NamesComeFromTheHostsFileOrAreNumeric) {
    zsock_addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = NET_AF_INET;
    hints.ai_socktype = NET_SOCK_STREAM;
    zsock_addrinfo *res = nullptr;
    // Counts result lists not yet freed: a successful lookup adds one, zsock_freeaddrinfo takes it
    // away, and a failed lookup must leave none behind.
    int chains = vx_net_open_addrinfo();
    ASSERT_EQ(zsock_getaddrinfo("localhost", "80", &hints, &res), 0);
    ASSERT_NE(res, nullptr);
    net_sockaddr_in *in = reinterpret_cast<net_sockaddr_in *>(res->ai_addr);
    EXPECT_EQ(res->ai_family, NET_AF_INET);
    EXPECT_EQ(res->ai_socktype, NET_SOCK_STREAM);
    EXPECT_EQ(in->sin_addr.s4_addr[0], 127);
    EXPECT_EQ(net_ntohs(in->sin_port), 80);
    char text[32];
    EXPECT_STREQ(net_addr_ntop(NET_AF_INET, &in->sin_addr, text, sizeof text), "127.0.0.1");
    EXPECT_EQ(vx_net_open_addrinfo(), chains + 1);
    zsock_freeaddrinfo(res);
    EXPECT_EQ(vx_net_open_addrinfo(), chains);
    // A numeric address is only parsed, so it resolves although traffic to it would be refused.
    EXPECT_EQ(zsock_getaddrinfo("192.0.2.7", "5", &hints, &res), 0);
    zsock_freeaddrinfo(res);
    EXPECT_EQ(zsock_getaddrinfo("no-such-host.invalid", "80", &hints, &res), DNS_EAI_NONAME);
    EXPECT_EQ(zsock_getaddrinfo("1.2.3", "80", &hints, &res), DNS_EAI_NONAME);
    EXPECT_EQ(vx_net_open_addrinfo(), chains);
}

TEST(VxSockets, OptionsInTheBoardsNumbering) {
    int fd = zsock_socket(NET_AF_INET, NET_SOCK_STREAM, 0);
    int one = 1;
    EXPECT_EQ(zsock_setsockopt(fd, ZSOCK_SOL_SOCKET, ZSOCK_SO_REUSEADDR, &one, sizeof one), 0);
    int v = 0;
    net_socklen_t len = sizeof v;
    EXPECT_EQ(zsock_getsockopt(fd, ZSOCK_SOL_SOCKET, ZSOCK_SO_REUSEADDR, &v, &len), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(zsock_setsockopt(fd, NET_IPPROTO_TCP, ZSOCK_TCP_NODELAY, &one, sizeof one), 0);
    // Options outside the board's set are refused, whatever the host would make of
    // the numbers (level 0 option 1 is the host's IP_TOS, level 1 option 4 SO_ERROR).
    const int refused[][2] = {{ZSOCK_SOL_SOCKET, 99}, {ZSOCK_SOL_SOCKET, ZSOCK_SO_ERROR}, {NET_IPPROTO_IP, 1},
                              {NET_IPPROTO_TCP, 2}, {NET_IPPROTO_UDP, 1}, {41, 26}, {0x7fff, 1}};
    for (const auto &r : refused) {
        // Cleared so that a value left by the previous row cannot satisfy the check.
        errno = 0;
        EXPECT_EQ(zsock_setsockopt(fd, r[0], r[1], &one, sizeof one), -1) << r[0] << " " << r[1];
        EXPECT_EQ(errno, ZSOCK_ENOPROTOOPT) << r[0] << " " << r[1];
        len = sizeof v;
        // SO_ERROR is the one row that can be read although it cannot be set; the others fail both
        // ways.
        EXPECT_EQ(zsock_getsockopt(fd, r[0], r[1], &v, &len), r[1] == ZSOCK_SO_ERROR ? 0 : -1);
    }
    // Without a place for the length the call must fail.
    EXPECT_EQ(zsock_getsockopt(fd, ZSOCK_SOL_SOCKET, ZSOCK_SO_REUSEADDR, &v, nullptr), -1);
    zsock_close(fd);
    // The multicast time to live reaches the host's option of that meaning.
    int u = zsock_socket(NET_AF_INET, NET_SOCK_DGRAM, 0);
    int ttl = 7;
    EXPECT_EQ(zsock_setsockopt(u, NET_IPPROTO_IP, ZSOCK_IP_MULTICAST_TTL, &ttl, sizeof ttl), 0);
    // Reset, so the 7 can only come from the socket.
    v = 0;
    len = sizeof v;
    EXPECT_EQ(zsock_getsockopt(u, NET_IPPROTO_IP, ZSOCK_IP_MULTICAST_TTL, &v, &len), 0);
    EXPECT_EQ(v, 7);
    zsock_close(u);
}

// The loopback is the board's only address: binding to any other address the
// host has (or has not) is refused; the any address binds the loopback.
TEST(VxSockets, BindsOnlyTheLoopback) {
    // Holds every address that must be refused: the host's own IPv4 addresses outside 127.x.x.x,
    // then two fixed ones. If the interface list cannot be read, the fixed ones are still tried.
    std::vector<net_sockaddr_in> others;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs *i = list; i != nullptr; i = i->ifa_next) {
            // Interfaces without an address have a null ifa_addr, so that test comes before the
            // family is read.
            if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
            const sockaddr_in *in = reinterpret_cast<const sockaddr_in *>(i->ifa_addr);
            if ((ntohl(in->sin_addr.s_addr) >> 24) == 127) continue;
            net_sockaddr_in a = loopback(0);
            // Both sides hold the address in network byte order, so the bytes are copied as they
            // are.
            memcpy(a.sin_addr.s4_addr, &in->sin_addr, 4);
            others.push_back(a);
        }
        freeifaddrs(list);
    }
    net_sockaddr_in documentation = loopback(0);
    const uint8_t doc_addr[4] = {192, 0, 2, 1};
    memcpy(documentation.sin_addr.s4_addr, doc_addr, 4);
    others.push_back(documentation);
    net_sockaddr_in broadcast = loopback(0);
    memset(broadcast.sin_addr.s4_addr, 255, 4);
    others.push_back(broadcast);
    for (net_sockaddr_in &a : others) {
        for (int type : {NET_SOCK_STREAM, NET_SOCK_DGRAM}) {
            int fd = zsock_socket(NET_AF_INET, type, 0);
            errno = 0;
            EXPECT_EQ(zsock_bind(fd, sa(&a), sizeof a), -1) << int(a.sin_addr.s4_addr[0]);
            EXPECT_EQ(errno, ZSOCK_EADDRNOTAVAIL);
            zsock_close(fd);
        }
    }
    for (uint8_t last : {0, 1, 9}) {
        net_sockaddr_in a = loopback(0, last);
        if (last == 0) memset(a.sin_addr.s4_addr, 0, 4);
        int fd = zsock_socket(NET_AF_INET, NET_SOCK_STREAM, 0);
        EXPECT_EQ(zsock_bind(fd, sa(&a), sizeof a), 0);
        net_sockaddr_in got;
        net_socklen_t len = sizeof got;
        EXPECT_EQ(zsock_getsockname(fd, reinterpret_cast<net_sockaddr *>(&got), &len), 0);
        EXPECT_EQ(got.sin_addr.s4_addr[0], 127);
        EXPECT_EQ(got.sin_addr.s4_addr[3], last == 0 ? 1 : last);
        zsock_close(fd);
    }
}

}  // namespace
