"""The same card sheet drawn with python3-reportlab, for a side-by-side figure.

usage: reportlab_cards.py OUT.pdf COUNT
Prints the seconds taken to draw and write the sheet (imports excluded).
"""
import random
import sys
import time

from reportlab.lib.pagesizes import letter
from reportlab.pdfbase.pdfmetrics import stringWidth
from reportlab.pdfgen import canvas


def wrap(text, limit):
    lines = []
    for piece in text.split("\n"):
        line = ""
        for word in piece.split():
            if not line:
                line = word
            elif stringWidth(line + " " + word, "Helvetica-Bold", 10) <= limit:
                line += " " + word
            else:
                lines.append(line)
                line = word
        if line:
            lines.append(line)
    return lines


def draw(c, num, pack, layout):
    w, h = letter
    c.setStrokeColorRGB(0, 0, 0)
    c.setLineWidth(1)
    c.setFillColorRGB(1, 1, 1)
    c.rect(50, h - 140, w - 100, 90, stroke=1, fill=1)
    c.setFillColorRGB(0, 0, 0)
    c.setFont("Helvetica-Bold", 32)
    c.drawCentredString(w / 2, h - 100, "TRIVORA BINGO")
    c.setFont("Helvetica", 11)
    c.drawCentredString(w / 2, h - 125, f"Card #{num} | Pack: {pack}")
    cw, ch = (w - 100) / 5, (h - 220) / 5
    c.setFont("Helvetica-Bold", 10)
    for k, answer in enumerate(layout):
        r, col = divmod(k, 5)
        x, y = 50 + col * cw, h - 150 - ch - r * ch
        c.rect(x, y, cw, ch, stroke=1, fill=0)
        lines = wrap(answer.upper(), cw - 5)
        base = y + ch / 2 + (len(lines) - 1) * 6
        for line in lines:
            c.drawCentredString(x + cw / 2, base, line)
            base -= 12


def main():
    out, count = sys.argv[1], int(sys.argv[2])
    pool = [line.strip() for line in sys.stdin if line.strip()]
    start = time.perf_counter()
    c = canvas.Canvas(out, pagesize=letter, pageCompression=0)
    for i in range(count):
        draw(c, i + 1, "Bench.csv", random.sample(pool, 25))
        c.showPage()
    c.save()
    print(f"{time.perf_counter() - start:.6f}")


if __name__ == "__main__":
    main()
