# A socket-like object under a TLS session is lent views of the session's
# buffers only for the length of each call: kept ones are empty afterwards.
import ssl

class Peer:
    type = 1
    def __init__(self, answer=None):
        self.sent = []
        self.received = []
        self.answer = answer
    def connect(self, a):
        pass
    def send(self, b):
        self.sent.append(b)
        return len(b)
    def recv_into(self, b):
        self.received.append(b)
        if self.answer is None:
            return 0
        return self.answer(b)
    def close(self):
        pass
    def settimeout(self, t):
        pass
    def accept(self):
        pass
    def bind(self, a):
        pass
    def listen(self, n):
        pass
    def setsockopt(self, *a):
        pass

def handshake(peer):
    s = ctx.wrap_socket(peer, server_hostname="localhost")
    try:
        s.connect(("127.0.0.1", 1))
        print("connected")
    except Exception as e:
        print(type(e).__name__, e)
    s.close()

ctx = ssl.create_default_context()
p = Peer()
handshake(p)
print(len(p.sent), len(p.received), [len(v) for v in p.sent + p.received], bytes(p.sent[0]))
for v in p.received:
    v[0:len(v)] = b"\x41" * len(v)
    try:
        v[0] = 0x41
    except Exception as e:
        print(type(e).__name__)
for i in range(3):
    handshake(Peer())

# a peer that claims more bytes than the buffer holds, or garbage
def too_many(b):
    return len(b) + 1000
handshake(Peer(too_many))
def not_int(b):
    return "x"
handshake(Peer(not_int))
print("done")
