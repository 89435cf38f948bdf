// Counts every call a page makes on its WebGL2 context, between one animation frame and the next:
// what a frame asks of the browser. Used by the page's test and by bench/page_frames.mjs.
//
//   await countWebGLCalls(page);                  // before the page loads
//   ... the page runs ...
//   const drawn = await callsPerDrawnFrame(page); // ascending, one number a drawn frame

// Frames that only keep the show's time make a handful of calls; a drawn one makes more than this.
const DRAWN = 20;

export function countWebGLCalls(page) {
  return page.addInitScript(() => {
    const counted = { total: 0, frames: [] };
    window.countedCalls = counted;
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, options) {
      const context = getContext.call(this, kind, options);
      if (kind === 'webgl2' && context && !context.counted) {
        context.counted = true;
        for (const name of Object.getOwnPropertyNames(WebGL2RenderingContext.prototype)) {
          const call = context[name];
          if (typeof call !== 'function' || name === 'constructor') continue;
          context[name] = function (...args) {
            counted.total++;
            return call.apply(context, args);
          };
        }
      }
      return context;
    };
    const requestAnimationFrame = window.requestAnimationFrame.bind(window);
    let last = 0;
    window.requestAnimationFrame = (callback) => requestAnimationFrame((time) => {
      counted.frames.push(counted.total - last);
      last = counted.total;
      callback(time);
    });
  });
}

export async function callsPerDrawnFrame(page) {
  const frames = await page.evaluate(() => window.countedCalls.frames);
  return frames.filter((n) => n > DRAWN).sort((a, b) => a - b);
}
