"""A USB/IP client for tests: lists and imports the board's device, runs control,
bulk and interrupt transfers, and speaks the mass-storage bulk-only transport (SCSI)
and CDC ACM on top, the way a computer's USB stack would."""

import socket
import struct
import time

VERSION = 0x0111
OP_REQ_DEVLIST, OP_REP_DEVLIST = 0x8005, 0x0005
OP_REQ_IMPORT, OP_REP_IMPORT = 0x8003, 0x0003
CMD_SUBMIT, CMD_UNLINK, RET_SUBMIT, RET_UNLINK = 1, 2, 3, 4
DEV_RECORD = struct.Struct(">256s32sIIIHHHBBBBBB")


class UsbError(Exception):
    def __init__(self, status):
        super().__init__("URB status %d" % status)
        self.status = status


class Stall(UsbError):
    pass


def _recv_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise ConnectionError("connection closed")
        data += chunk
    return data


def parse_device(rec):
    f = DEV_RECORD.unpack(rec[: DEV_RECORD.size])
    return {
        "path": f[0].rstrip(b"\0").decode(),
        "busid": f[1].rstrip(b"\0").decode(),
        "busnum": f[2],
        "devnum": f[3],
        "speed": f[4],
        "idVendor": f[5],
        "idProduct": f[6],
        "bcdDevice": f[7],
        "class": (f[8], f[9], f[10]),
        "bConfigurationValue": f[11],
        "bNumConfigurations": f[12],
        "bNumInterfaces": f[13],
    }


def devlist(port, host="127.0.0.1"):
    with socket.create_connection((host, port), timeout=5) as s:
        s.sendall(struct.pack(">HHI", VERSION, OP_REQ_DEVLIST, 0))
        version, code, status, n = struct.unpack(">HHII", _recv_exact(s, 12))
        assert (version, code, status) == (VERSION, OP_REP_DEVLIST, 0)
        devices = []
        for _ in range(n):
            dev = parse_device(_recv_exact(s, DEV_RECORD.size))
            dev["interfaces"] = [struct.unpack("BBBx", _recv_exact(s, 4)) for _ in range(dev["bNumInterfaces"])]
            devices.append(dev)
        return devices


def parse_descriptors(data):
    """Splits a configuration descriptor set into (type, bytes) pieces."""
    out, i = [], 0
    while i + 2 <= len(data) and data[i] >= 2:
        out.append((data[i + 1], data[i : i + data[i]]))
        i += data[i]
    return out


class Device:
    def __init__(self, port, host="127.0.0.1", busid="1-1", timeout=10, wait_free=2.0):
        """Imports the device; a device still held by a client that just closed is
        waited for up to wait_free seconds."""
        self.timeout = timeout
        self.seq = 0
        self.early = {}  # replies that arrived for other requests
        self._in_requests = set()
        deadline = time.monotonic() + wait_free
        while True:
            self.sock = socket.create_connection((host, port), timeout=timeout)
            self.sock.sendall(struct.pack(">HHI32s", VERSION, OP_REQ_IMPORT, 0, busid.encode()))
            version, code, status = struct.unpack(">HHI", _recv_exact(self.sock, 8))
            assert (version, code) == (VERSION, OP_REP_IMPORT), (version, code)
            if status == 0:
                break
            self.sock.close()
            if time.monotonic() >= deadline:
                raise UsbError(status)
            time.sleep(0.05)
        self.info = parse_device(_recv_exact(self.sock, DEV_RECORD.size))
        self.devid = self.info["busnum"] << 16 | self.info["devnum"]

    def close(self):
        self.sock.close()

    # ---- raw protocol
    def submit(self, ep, direction, length=0, data=b"", setup=b"\0" * 8, devid=None, number_of_packets=0):
        self.seq += 1
        hdr = struct.pack(
            ">IIIIIIIIII8s",
            CMD_SUBMIT,
            self.seq,
            self.devid if devid is None else devid,
            direction,
            ep,
            0,
            len(data) if direction == 0 else length,
            0,
            number_of_packets,
            0,
            setup,
        )
        self.sock.sendall(hdr + (data if direction == 0 else b""))
        return self.seq

    def unlink(self, seqnum):
        self.seq += 1
        self.sock.sendall(struct.pack(">IIIIII24x", CMD_UNLINK, self.seq, self.devid, 0, 0, seqnum))
        return self.seq

    def _read_reply(self):
        hdr = _recv_exact(self.sock, 48)
        command, seqnum = struct.unpack(">II", hdr[:8])
        if command == RET_SUBMIT:
            status, actual = struct.unpack(">iI", hdr[20:28])
            return seqnum, ("submit", status, actual, hdr)
        if command == RET_UNLINK:
            (status,) = struct.unpack(">i", hdr[20:24])
            return seqnum, ("unlink", status, 0, hdr)
        raise AssertionError("unknown reply %d" % command)

    def wait(self, seqnum, direction_in, timeout=None):
        """The reply to seqnum: (status, data or actual length). None on timeout."""
        if seqnum in self.early:
            return self.early.pop(seqnum)
        self.sock.settimeout(timeout if timeout is not None else self.timeout)
        try:
            while True:
                got, (kind, status, actual, hdr) = self._read_reply()
                self.sock.settimeout(None)
                data = _recv_exact(self.sock, actual) if kind == "submit" and status == 0 and self._was_in(got) else b""
                reply = (status, data if self._was_in(got) else actual)
                if got == seqnum:
                    return reply
                self.early[got] = reply
                self.sock.settimeout(timeout if timeout is not None else self.timeout)
        except socket.timeout:
            return None
        finally:
            self.sock.settimeout(self.timeout)

    def _was_in(self, seqnum):
        return seqnum in self._in_requests

    def transfer(self, ep, direction, length=0, data=b"", setup=b"\0" * 8, timeout=None):
        seq = self.submit(ep, direction, length, data, setup)
        if direction == 1:
            self._in_requests.add(seq)
        reply = self.wait(seq, direction == 1, timeout)
        if reply is None:
            # Cancel the request; it may still complete in between.
            useq = self.unlink(seq)
            while True:
                got = self.wait(useq, False)
                if got is not None:
                    break
            late = self.early.pop(seq, None)
            if late is None:
                return None
            reply = late
        status, payload = reply
        if status == -32:
            raise Stall(status)
        if status != 0:
            raise UsbError(status)
        return payload

    # ---- control
    def control(self, bm, req, value=0, index=0, length=0, data=b""):
        setup = struct.pack("<BBHHH", bm, req, value, index, length if bm & 0x80 else len(data))
        if bm & 0x80:
            return self.transfer(0, 1, length, setup=setup)
        return self.transfer(0, 0, data=data, setup=setup)

    def get_descriptor(self, dtype, index=0, length=255, lang=0):
        return self.control(0x80, 6, dtype << 8 | index, lang, length)

    def string(self, index):
        d = self.get_descriptor(3, index, 255, 0x0409)
        return d[2 : d[0]].decode("utf-16-le")

    def configuration(self):
        head = self.get_descriptor(2, 0, 9)
        total = struct.unpack("<H", head[2:4])[0]
        return self.get_descriptor(2, 0, total)

    def set_configuration(self, value=1):
        self.control(0x00, 9, value)

    def clear_halt(self, ep_addr):
        self.control(0x02, 1, 0, ep_addr)

    def endpoints(self):
        """{interface class: (in address, out address)} for the bulk endpoints."""
        eps, cls = {}, None
        for dtype, d in parse_descriptors(self.configuration()):
            if dtype == 4:
                cls = (d[2], d[5])
            elif dtype == 5 and d[3] == 2:
                eps.setdefault(cls, {})["in" if d[2] & 0x80 else "out"] = d[2]
        return eps


class MassStorage:
    """Bulk-only transport over one imported device."""

    def __init__(self, dev, iface=None):
        self.dev = dev
        eps = [(num, v) for (num, cls), v in dev.endpoints().items() if cls == 8]
        assert eps, "no mass-storage interface"
        self.iface = eps[0][0]
        self.ep_in, self.ep_out = eps[0][1]["in"], eps[0][1]["out"]
        self.tag = 0x1000

    def command(self, cdb, data_in=0, data_out=b"", expect_stall=False):
        """Runs one command; returns (csw status, residue, data)."""
        self.tag += 1
        length = data_in if data_in else len(data_out)
        flags = 0x80 if data_in else 0
        cbw = struct.pack("<IIIBBB", 0x43425355, self.tag, length, flags, 0, len(cdb)) + cdb.ljust(16, b"\0")
        self.dev.transfer(self.ep_out & 0x0F, 0, data=cbw)
        data = b""
        if data_in:
            try:
                while len(data) < data_in:
                    chunk = self.dev.transfer(self.ep_in & 0x0F, 1, data_in - len(data))
                    data += chunk
                    if len(chunk) == 0 or len(chunk) % 512 != 0 and len(data) < data_in:
                        break
            except Stall:
                self.dev.clear_halt(self.ep_in)
        elif data_out:
            try:
                self.dev.transfer(self.ep_out & 0x0F, 0, data=data_out)
            except Stall:
                self.dev.clear_halt(self.ep_out)
        try:
            csw = self.dev.transfer(self.ep_in & 0x0F, 1, 13)
        except Stall:
            self.dev.clear_halt(self.ep_in)
            csw = self.dev.transfer(self.ep_in & 0x0F, 1, 13)
        sig, tag, residue, status = struct.unpack("<IIIB", csw)
        assert sig == 0x53425355 and tag == self.tag, csw
        return status, residue, data

    def reset_recovery(self):
        self.dev.control(0x21, 0xFF, 0, self.iface)
        self.dev.clear_halt(self.ep_in)
        self.dev.clear_halt(self.ep_out)

    def checked(self, cdb, data_in=0, data_out=b""):
        status, residue, data = self.command(cdb, data_in, data_out)
        if status != 0:
            raise AssertionError("command %02x failed: sense %r" % (cdb[0], self.sense()))
        return data

    def sense(self):
        status, _, data = self.command(bytes([0x03, 0, 0, 0, 18, 0]), 18)
        return data[2] & 0x0F, data[12], data[13]

    def inquiry(self):
        return self.checked(bytes([0x12, 0, 0, 0, 36, 0]), 36)

    def test_unit_ready(self):
        return self.command(bytes([0, 0, 0, 0, 0, 0]))[0]

    def capacity(self):
        data = self.checked(bytes([0x25] + [0] * 9), 8)
        last, size = struct.unpack(">II", data)
        return last + 1, size

    def read(self, lba, count):
        cdb = struct.pack(">BBIBHB", 0x28, 0, lba, 0, count, 0)
        return self.checked(cdb, count * 512)

    def write(self, lba, data):
        cdb = struct.pack(">BBIBHB", 0x2A, 0, lba, 0, len(data) // 512, 0)
        return self.command(cdb, data_out=data)[0]

    def sync(self):
        return self.command(bytes([0x35] + [0] * 9))[0]

    def mode_sense_write_protected(self):
        data = self.checked(bytes([0x1A, 0, 0x3F, 0, 4, 0]), 4)
        return bool(data[2] & 0x80)


class Serial:
    """One CDC ACM channel of the device: line state and bulk data."""

    def __init__(self, dev, index=0):
        self.dev = dev
        comm, data_eps = [], []
        for dtype, d in parse_descriptors(dev.configuration()):
            if dtype == 4 and d[5] == 2:
                comm.append(d[2])
        pairs = [v for (num, cls), v in sorted(dev.endpoints().items()) if cls == 0x0A]
        self.comm_iface = comm[index]
        self.ep_in, self.ep_out = pairs[index]["in"], pairs[index]["out"]

    def set_dtr(self, on=True):
        self.dev.control(0x21, 0x22, 3 if on else 0, self.comm_iface)

    def write(self, data):
        return self.dev.transfer(self.ep_out, 0, data=data)

    def read(self, timeout=0.5, size=4096):
        data = self.dev.transfer(self.ep_in & 0x0F, 1, size, timeout=timeout)
        return data or b""

    def read_until(self, token, timeout=10):
        got = b""
        deadline = time.monotonic() + timeout
        while token not in got and time.monotonic() < deadline:
            got += self.read(0.2)
        return got
