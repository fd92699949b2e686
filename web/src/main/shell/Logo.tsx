/** The product name as rounded heavy lettering, outlined beneath its fill; scaled to `width`. */
export function Logo({ width }: { width: number }) {
  return (
    // eslint-disable-next-line no-restricted-syntax -- the wordmark is the product's Latin name in every language
    <svg className="logo" width={width} height={(width * 110) / 300} viewBox="0 0 300 110" role="img" aria-label="mirn">
      <text
        x="150"
        y="82"
        textAnchor="middle"
        fontSize="96"
        fontWeight="900"
        paintOrder="stroke"
        strokeWidth="14"
        strokeLinejoin="round"
        className="logo-text"
      >
        mirn
      </text>
    </svg>
  );
}
