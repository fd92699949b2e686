import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "../../../shared/ui/Button";
import { toast } from "../../../shared/ui/toasts";
import { tileLayout, type ShareItem } from "./insights";

export const SHARE_SITE = "mirn.app";
const FONT = '"Noto Sans Thai", "Sukhumvit Set", system-ui, sans-serif';
const WIDTH = 1200;
const HEIGHT = 630;

export interface CardTexts {
  title: string;
  subtitle: string;
  tiles: { value: string; label: string }[];
}

function fitText(context: CanvasRenderingContext2D, text: string, weight: number, size: number, room: number): void {
  let current = size;
  context.font = `${weight} ${current}px ${FONT}`;
  while (context.measureText(text).width > room && current > 18) {
    current -= 2;
    context.font = `${weight} ${current}px ${FONT}`;
  }
}

function drawCard(context: CanvasRenderingContext2D, items: readonly ShareItem[], texts: CardTexts): void {
  context.clearRect(0, 0, WIDTH, HEIGHT);
  const background = context.createLinearGradient(0, 0, WIDTH, HEIGHT);
  background.addColorStop(0, "#fff4f8");
  background.addColorStop(1, "#ffe0ec");
  context.fillStyle = background;
  context.fillRect(0, 0, WIDTH, HEIGHT);

  const line = (text: string, colour: string, weight: number, size: number, room: number, x: number, y: number) => {
    context.fillStyle = colour;
    fitText(context, text, weight, size, room);
    context.fillText(text, x, y);
  };
  context.textAlign = "left";
  line(texts.title, "#d9558c", 700, 64, 1056, 72, 130);
  line(texts.subtitle, "#6b5560", 500, 32, 1056, 72, 182);

  tileLayout(items).forEach((tile, i) => {
    const tall = tile.height > 200;
    context.fillStyle = "#ffffff";
    context.beginPath();
    context.roundRect(tile.x, tile.y, tile.width, tile.height, 28);
    context.fill();
    context.textAlign = "center";
    const centre = tile.x + tile.width / 2;
    const valueY = tile.y + 0.55 * tile.height;
    line(texts.tiles[i].value, "#2b1d24", 800, tall ? 88 : 56, tile.width - 32, centre, valueY);
    line(texts.tiles[i].label, "#6b5560", 500, tall ? 30 : 24, tile.width - 32, centre, valueY + (tall ? 56 : 38));
  });
  context.textAlign = "left";
  line(SHARE_SITE, "#d9558c", 600, 28, 1056, 72, 586);
}

/** The 1200 × 630 share image, redrawn only when its texts or items change. */
export function ShareCardImage({ items, texts, name }: { items: readonly ShareItem[]; texts: CardTexts; name: string }) {
  const { t } = useTranslation();
  const canvas = useRef<HTMLCanvasElement>(null);
  const [copying, setCopying] = useState(false);
  const content = JSON.stringify({ items, texts });
  useEffect(() => {
    const context = canvas.current?.getContext("2d");
    if (context) drawCard(context, items, texts);
    // The content key stands for both values.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [content]);

  const copy = async () => {
    setCopying(true);
    try {
      const blob = await new Promise<Blob | null>((resolve) => canvas.current?.toBlob(resolve, "image/png") ?? resolve(null));
      if (!blob || typeof ClipboardItem === "undefined" || !navigator.clipboard?.write) throw new Error("no image clipboard");
      await navigator.clipboard.write([new ClipboardItem({ "image/png": blob })]);
      toast.success(t("insights.dashboard.shareCard.copied"));
    } catch {
      toast.error(t("insights.dashboard.shareCard.copyError"));
    } finally {
      setCopying(false);
    }
  };

  return (
    <div className="insights-share-image">
      <canvas ref={canvas} width={WIDTH} height={HEIGHT} role="img" aria-label={name} />
      <Button size="sm" variant="secondary" disabled={copying} onClick={() => void copy()}>
        {t("insights.dashboard.shareCard.copy")}
      </Button>
    </div>
  );
}
