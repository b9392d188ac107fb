#!/usr/bin/env python3
"""A mail server on loopback for the tests and benchmarks: it stores each
message it takes as NNNNN.json (envelope, decoded headers, text) beside its
attachments NNNNN-<name>.

smtpsink.py FOLDER [--refuse TEXT] [--tls CERT KEY]

--refuse: recipients containing TEXT are refused with 550.
--tls:    STARTTLS offered with that certificate, and required before mail.
The port goes to standard output as the first line; the server runs until
standard input closes."""
import argparse
import email
import email.policy
import json
import os
import socket
import ssl
import sys
import threading

from aiosmtpd.controller import Controller


class Store:
    def __init__(self, folder, refuse):
        self.folder = folder
        self.refuse = refuse
        self.count = 0
        self.lock = threading.Lock()

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.refuse and self.refuse in address:
            return '550 5.1.1 Buzon inexistente'
        envelope.rcpt_tos.append(address)
        return '250 2.1.5 OK'

    async def handle_DATA(self, server, session, envelope):
        msg = email.message_from_bytes(envelope.content, policy=email.policy.default)
        with self.lock:
            self.count += 1
            n = self.count
        base = os.path.join(self.folder, '%05d' % n)
        attachments = []
        body = ''
        for part in msg.walk():
            if part.get_content_disposition() == 'attachment':
                name = part.get_filename() or 'adjunto'
                path = base + '-' + os.path.basename(name)
                with open(path, 'wb') as f:
                    f.write(part.get_payload(decode=True))
                attachments.append({'filename': name, 'path': path, 'type': part.get_content_type()})
            elif part.get_content_type() == 'text/plain' and not body:
                body = part.get_content()
        info = {'mail_from': envelope.mail_from, 'rcpt_tos': envelope.rcpt_tos,
                'from': str(msg['From']), 'to': str(msg['To']), 'subject': str(msg['Subject']),
                'body': body, 'attachments': attachments, 'tls': session.ssl is not None}
        tmp = base + '.tmp'
        with open(tmp, 'w', encoding='utf-8') as f:
            json.dump(info, f, ensure_ascii=False)
        os.rename(tmp, base + '.json')
        return '250 2.0.0 Ok: recibido %d' % n


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('folder')
    parser.add_argument('--refuse', default='')
    parser.add_argument('--tls', nargs=2, metavar=('CERT', 'KEY'))
    args = parser.parse_args()
    options = {}
    if args.tls:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.tls[0], args.tls[1])
        options = {'tls_context': context, 'require_starttls': True}
    controller = Controller(Store(args.folder, args.refuse), hostname='127.0.0.1', port=free_port(),
                            data_size_limit=0, **options)
    controller.start()
    print(controller.port, flush=True)
    sys.stdin.read()
    controller.stop()


if __name__ == '__main__':
    main()
